// The interpreter's fast path against its general path, bit for bit: random programs of the
// instructions the fast path does (and some it leaves to the general path), alone and in the
// pairs and statements it does at once (a word and its zero indicator or its halfword
// indicator, a right value and its ADD_L, a drop and a store, a compare and its jump, sums
// stored, compares with their jumps, a loop's step and its jump, a function's result and
// argument pushed for its call and its result stored after it, a function's argument and
// a literal summed into its result; calls of procedures whose body is such a statement,
// which the path does with the call), with operands inside and
// outside the frame, the unit's data area and the constant area (by 8- and 16-bit offsets),
// small literals, NULLs, values at the edges of 32-bit overflow, statement lines, forward
// jumps and calls of a procedure (frames too small, too large or in a heap block of their own, and calls of
// what is no procedure; one or two blocks in its body, with a handler or not, whose records
// it copies out; a reload after it),
// each run twice, once with the fast path and once on the general path alone; random
// programs of integer loops, their backward jumps bounded by a fuel count, with a
// statement hook that sets the interrupt word in some of them, and with calls of leaf
// functions and procedures among their statements; loops whose steps include such calls,
// at each way their runs stop; and
// random programs of NUMBER slots, references, arithmetic and stores (into the stack, and
// through a variable's storage and constraint pushed as a slot, as compiled assignments do),
// with constrained slots, slots and value temporaries that get their storage at their first
// store, NULLs, damaged values and wild references; and NUMBER assignments in the forms the
// path does at once. Completion state, exception, internal
// check, registers, the host's messages, the bytes of the frame and its stack (the words
// popped from it too: a procedure's pushes may run past its frame into its caller's), the
// scratch words and the numbers stored must all agree.
#include "runtime_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kPrograms = 3000;
constexpr uint32_t kLocals = 96, kStack = 64;
// The frame of the random loops: the locals, the fuel pair, two NUMBER variables.
constexpr uint32_t kLoopLocals = kLocals + 8 + 64;
constexpr uint32_t kLoopNumbers[] = {kLocals + 8, kLocals + 40};

struct Outcome {
    int32_t state = 0, exception = 0, check = 0, condition = 0;
    qaddr ip = 0, sp = 0, frame = 0;
    std::vector<std::string> messages;
    std::vector<uint8_t> frame_bytes;
    bool operator==(const Outcome &o) const
    {
        return state == o.state && exception == o.exception && check == o.check && condition == o.condition &&
               ip == o.ip && sp == o.sp && frame == o.frame && messages == o.messages &&
               frame_bytes == o.frame_bytes;
    }
};

int32_t edge_value(std::mt19937 &rng)
{
    static const int32_t edges[] = {0, 1, -1, 2, INT32_MAX, INT32_MAX - 1, INT32_MIN, INT32_MIN + 1, 60000};
    if (rng() % 2)
        return edges[rng() % (sizeof edges / sizeof edges[0])];
    return static_cast<int32_t>(rng());
}

// A random program. Locals B+32..B+96 start as random integer pairs (some NULL); then random
// instructions, with a forward jump target (a label) before each one.
std::vector<uint8_t> random_program(std::mt19937 &rng, std::vector<uint8_t> *constants)
{
    Assembler a;
    std::vector<uint32_t> words;
    for (int k = 0; k < 6; ++k)
        words.push_back(a.constant(edge_value(rng)));
    a.enter(kLocals, kStack);
    for (uint32_t off = FRAME_SIZE; off + 8 <= kLocals; off += 8) {
        a.op(QOP_LOAD).u8(Assembler::CONSTANT_MODE).u16(words[rng() % words.size()]);
        a.op(QOP_STORE).u8(106).u8(off + 4);
        a.push_word(rng() % 8 == 0 ? 1 : 0).op(QOP_STORE).u8(106).u8(off);
    }
    const int count = 4 + static_cast<int>(rng() % 40);
    // F's body is a block in half of the programs (see F below). A block's entry walks the
    // frame records for the enclosing block, so those programs leave the records alone.
    const bool block = rng() % 2;
    // Stack operands: mostly words of the locals area, now and then the frame record,
    // past the frame or a wild offset.
    const auto frame_offset = [&rng, block]() -> uint32_t {
        const uint32_t r = rng() % 16;
        if (r < 12 || block)
            return FRAME_SIZE + 4 * (rng() % ((kLocals - FRAME_SIZE) / 4));
        if (r < 14)
            return rng() % 256;
        return 4 * (rng() % 8);
    };
    const auto operand = [&](Assembler &x) {
        switch (rng() % 10) {
        case 0:
            x.u8(105).u8(rng() % 16);
            break;
        case 9:
            // The unit's data area (64 bytes) by an 8-bit offset, now and then past its end.
            x.u8(0x60 | 0x08 | 5).u8(rng() % 80);
            break;
        case 8:
            // The frame or the arguments with no offset: the frame's first word is its record.
            x.u8(rng() % 2 && !block ? 98 : 97);
            break;
        case 1:
            x.u8(0x60 | 0x08 | 4).u8(0).u8(frame_offset());
            break;
        case 2:
            // The constant area by a 16- or an 8-bit offset, now and then past its end, or
            // with no offset.
            if (rng() % 8 == 0)
                x.u8(0x60 | 6);
            else if (rng() % 2)
                x.u8(Assembler::CONSTANT_MODE).u16(rng() % 4 ? words[rng() % words.size()] : rng() % 64);
            else
                x.u8(0x60 | 0x08 | 6).u8(rng() % 4 ? words[rng() % words.size()] : rng());
            break;
        case 3:
            x.u8(rng() % 64);  // a literal, by the scratch words
            break;
        default:
            x.u8(106).u8(frame_offset());
            break;
        }
    };
    static const uint8_t spec_ops[] = {QOP_LOAD,  QOP_LOAD_WORD, QOP_STORE, QOP_STORE_WORD, QOP_ADD_L,
                                       QOP_SUB_L, QOP_CMP_L,     QOP_INC_L, QOP_DEC_L,      QOP_ADD_W,
                                       QOP_SUB_W, QOP_CMP_W,     QOP_TST_L, QOP_ADDRESS,    QOP_LOAD_SHALF};
    static const uint8_t plain_ops[] = {QOP_PUSH_ZERO, QOP_ZERO, QOP_DROP, QOP_ADD, QOP_SUB, QOP_INT_CMP,
                                        QOP_PUSH_MINUS_ONE, QOP_MUL};
    // A forward jump to one of the next few labels, by a 16-bit or an 8-bit offset.
    const auto jump = [&](int n, bool wide) {
        static const uint8_t jumps[2][7] = {
            {QOP_JUMP_COND8, QOP_JUMP_COND8 + 3, QOP_JUMP_COND8 + 5, QOP_JUMP_STRICT8 + 2, QOP_JUMP_STRICT8 + 4,
             QOP_JUMP_STRICT8 + 6, QOP_JUMP8},
            {QOP_JUMP_COND16, QOP_JUMP_COND16 + 3, QOP_JUMP_COND16 + 5, QOP_JUMP_STRICT16 + 2, QOP_JUMP_STRICT16 + 4,
             QOP_JUMP_STRICT16 + 6, QOP_JUMP16}};
        const int target = n + 1 + static_cast<int>(rng() % 4);
        const std::string label = target >= count ? "end" : "L" + std::to_string(target);
        a.op(jumps[wide][rng() % 7]);
        if (wide)
            a.rel16(label);
        else
            a.rel8(label);
    };
    static const uint8_t sums[] = {QOP_ADD_L, QOP_SUB_L, QOP_ADD_W, QOP_SUB_W};
    static const uint8_t stores[] = {QOP_STORE, QOP_STORE + 3, QOP_STORE_WORD};
    for (int n = 0; n < count; ++n) {
        a.label("L" + std::to_string(n));
        const uint32_t kind = rng() % 16;
        if (kind >= 12) {
            // The instruction pairs of integer loops: a word and its zero indicator, a
            // right value and the ADD_L that takes it, an indicator dropped before a store,
            // a compare and its jump; their operands as above, so some of them fail. And the
            // whole statements they make: x := y + z, a word against a constant with its
            // jump, compiled code's bound test of a loop and its x := x + literal, a sum of
            // two words left on the stack, a function's result pair and a variable's pair
            // pushed for its call and the result stored after it, a loop's step and its jump,
            // with frame words (NULLs and overflows among them) and now and then another literal.
            switch (rng() % 14) {
            case 13: {
                a.op(rng() % 2 ? QOP_INC_L : QOP_DEC_L).u8(106).u8(frame_offset());
                const int target = n + 1 + static_cast<int>(rng() % 4);
                const std::string label = target >= count ? "end" : "L" + std::to_string(target);
                if (rng() % 2)
                    a.op(QOP_JUMP8).rel8(label);
                else
                    a.op(QOP_JUMP16).rel16(label);
                break;
            }
            case 11:
                a.op(rng() % 2 ? QOP_ZERO : QOP_PUSH_ZERO).op(QOP_PUSH_MINUS_ONE);
                a.op(QOP_LOAD_WORD).u8(106).u8(frame_offset()).op(QOP_LOAD_SHALF).u8(106).u8(frame_offset());
                if (rng() % 2) {
                    a.op(QOP_CALL_LOCAL).u8(0).rel16("F");
                    a.op(QOP_DROP).op(QOP_DROP);
                    a.op(stores[rng() % 3]).u8(106).u8(frame_offset()).op(stores[rng() % 3]).u8(106).u8(frame_offset());
                }
                break;
            case 12:
                a.op(QOP_DROP).op(QOP_DROP);
                a.op(stores[rng() % 3]).u8(106).u8(frame_offset()).op(stores[rng() % 3]).u8(106).u8(frame_offset());
                break;
            case 10:
                for (int word = 0; word < 2; ++word)
                    a.op(QOP_LOAD).u8(rng() % 4 ? 106 : 105).u8(frame_offset()).op(QOP_PUSH_ZERO);
                a.op(rng() % 2 ? QOP_ADD : QOP_SUB).op(QOP_DROP);
                break;
            case 6:
                a.op(QOP_LOAD).u8(106).u8(frame_offset()).op(QOP_PUSH_ZERO);
                a.op(QOP_LOAD).u8(106).u8(frame_offset()).op(sums[rng() % 4]).u8(106).u8(frame_offset());
                a.op(QOP_DROP).op(stores[rng() % 3]).u8(106).u8(frame_offset());
                break;
            case 7:
                a.op(QOP_LOAD).u8(106).u8(frame_offset()).op(QOP_PUSH_ZERO);
                a.op(QOP_LOAD).u8(Assembler::CONSTANT_MODE).u16(words[rng() % words.size()]).op(QOP_PUSH_ZERO);
                a.op(QOP_INT_CMP);
                jump(n, true);
                break;
            case 8:
                a.op(QOP_LOAD_WORD).u8(106).u8(frame_offset()).op(QOP_LOAD_SHALF).u8(106).u8(frame_offset());
                a.op(rng() % 2 ? QOP_LOAD_WORD : QOP_LOAD).u8(106).u8(frame_offset());
                a.op(rng() % 2 ? QOP_CMP_L : QOP_CMP_W).u8(106).u8(frame_offset());
                if (rng() % 2)
                    jump(n, true);
                else
                    jump(n, false);
                break;
            case 9:
                a.op(QOP_LOAD_WORD).u8(106).u8(frame_offset()).op(QOP_LOAD_SHALF).u8(106).u8(frame_offset());
                a.op(QOP_LOAD_SHALF).u8(rng() % 64).op(sums[rng() % 4]).u8(rng() % 8 ? 0 : rng() % 64);
                a.op(stores[rng() % 3]).u8(106).u8(frame_offset()).op(stores[rng() % 3]).u8(106).u8(frame_offset());
                break;
            case 5:
                // A variable's value and its halfword indicator, as compiled code pushes them.
                a.op(QOP_LOAD_WORD).u8(106).u8(frame_offset());
                a.op(QOP_LOAD_SHALF).u8(106).u8(frame_offset());
                break;
            case 0:
                a.op(QOP_LOAD);
                operand(a);
                a.op(QOP_PUSH_ZERO);
                break;
            case 1:
                a.op(QOP_LOAD).u8(rng() % 4 ? 106 : 105).u8(frame_offset());
                a.op(rng() % 4 ? QOP_ADD_L : QOP_SUB_L).u8(106).u8(frame_offset());
                break;
            case 2:
                a.op(QOP_DROP).op(QOP_STORE).u8(106).u8(frame_offset());
                break;
            case 3:
                a.op(QOP_INT_CMP);
                jump(n, true);
                break;
            default:
                a.op(QOP_LOAD).u8(rng() % 4 ? 106 : 105).u8(frame_offset()).op(QOP_PUSH_ZERO);
                break;
            }
        } else if (kind >= 10) {
            // A call of the procedure F with an integer pair as its arguments; now and then
            // through a static link that is not there, or to an instruction that is no ENTER.
            a.push_int(edge_value(rng));
            a.op(QOP_CALL_LOCAL).u8(rng() % 8 == 0 ? 1 : 0).rel16(rng() % 32 == 0 ? "R" : "F");
            if (rng() % 2)
                a.op(QOP_RELOAD);
        } else if (kind < 5) {
            a.op(spec_ops[rng() % sizeof spec_ops]);
            operand(a);
        } else if (kind < 8) {
            a.op(plain_ops[rng() % sizeof plain_ops]);
        } else if (kind < 9) {
            if (rng() % 4 == 0)
                a.line(rng() % 65536);
            else
                a.op(QOP_LOAD).u8(Assembler::CONSTANT_MODE).u16(words[rng() % words.size()]);
        } else if (rng() % 2) {
            jump(n, false);
        } else {
            jump(n, true);
        }
    }
    a.label("end").op(QOP_TO_HOST);
    // F: adds its arguments (or a word past them) and stores the sum into the caller's
    // frame through its static link, then returns, popping 0 to 12 bytes of arguments; its
    // RETURN ends the code unless its block has cleanup code. Its body may be a block, left
    // just before the RETURN as compiled functions leave theirs (which leaves no stack
    // pointer to return with), and then a second RETURN follows as in compiled code.
    // F's frame is mostly small; now and then its locals cannot hold its record, it is too
    // large for any frame, or it needs a heap block of its own (which its return frees).
    static const uint32_t kFrames[][2] = {{16, 64}, {64, 1u << 24}, {64, 20000}, {64, 64}};
    const uint32_t *const f = kFrames[std::min<uint32_t>(rng() % 24, 3)];
    a.label("F").enter(f[0], f[1]);
    // The block may have a handler for an overflow of the sum (or for any exception), which
    // leaves the block; the handler is removed again before the block is left, or not.
    const int32_t handled = rng() % 2 ? QRO_VALUE_ERROR : QRO_EXCEPTION_OTHERS;
    const bool handler = block && rng() % 2;
    // A second block inside the first, now and then; a word of the innermost block's record
    // (its cleanup, mark, level, exception or enclosing block) copied into the caller's
    // frame, where the outcome sees it.
    const uint32_t blocks = block ? 1 + rng() % 2 : 0;
    // The outer block has cleanup code now and then, which its exit runs before it goes on
    // unwinding (as a block with a handler removes it).
    const bool cleanup = block && rng() % 2;
    if (cleanup)
        a.op(QOP_ENTER_BLOCK).rel16("C");
    else if (block)
        a.op(QOP_ENTER_BLOCK).u16(0);
    if (handler)
        a.push_word(handled).op(QOP_ADD_HANDLER).rel16("H");
    if (blocks == 2)
        a.op(QOP_ENTER_BLOCK).u16(0);
    if (block && rng() % 2) {
        static const uint8_t kRecordWords[] = {0, 4, 8, 12, 24};
        a.op(QOP_LOAD).u8(0x60 | 0x08 | 0).u8(kRecordWords[rng() % 5]);
        a.op(QOP_STORE).u8(0x60 | 0x08 | 4).u8(0).u8(frame_offset());
    }
    if (rng() % 2) {
        // A function's n + literal into its result, as compiled: its argument pair at I+4 and
        // I+0, the result's pair after it (past the pushed argument: in the caller's stack or
        // frame), now and then other words of the arguments.
        const auto word = [&]() { return static_cast<uint8_t>(rng() % 4 ? 4 * (rng() % 2 + 2) : 4 * (rng() % 5)); };
        a.op(QOP_LOAD_WORD).u8(105).u8(rng() % 4 ? 4 : word()).op(QOP_LOAD_SHALF).u8(97);
        a.op(QOP_LOAD_SHALF).u8(rng() % 64).op(sums[rng() % 4]).u8(rng() % 8 ? 0 : rng() % 64);
        a.op(stores[rng() % 3]).u8(105).u8(word()).op(stores[rng() % 3]).u8(105).u8(word());
    }
    a.op(QOP_LOAD).u8(105).u8(4 * (rng() % 3)).op(QOP_PUSH_ZERO);
    a.op(QOP_LOAD).u8(105).u8(0).op(QOP_PUSH_ZERO);
    a.op(rng() % 2 ? QOP_ADD : QOP_SUB).op(QOP_DROP);
    a.op(QOP_STORE).u8(0x60 | 0x08 | 4).u8(0).u8(frame_offset());
    if (handler && rng() % 2)
        a.push_word(handled).op(QOP_REMOVE_HANDLER);
    if (block)
        a.op(QOP_LEAVE_BLOCKS).rel16("R").u8(blocks);
    if (handler)
        a.label("H").op(QOP_LEAVE_BLOCKS).rel16("R").u8(1);
    a.label("R").op(QOP_RETURN).u8(4 * (rng() % 4));
    if (block)
        a.op(QOP_RETURN).u8(0);  // as compiled code ends, so that the first is not the last bytes
    if (cleanup) {
        // The cleanup copies a word of the frame or of the stack it finds into the caller's
        // frame, where the outcome sees it.
        a.label("C").op(QOP_LOAD);
        if (rng() % 2)
            a.u8(106).u8(FRAME_SIZE + 4 * (rng() % 4));
        else
            a.u8(0x60 | 0x08 | 0).u8(4 * (rng() % 4));
        a.op(QOP_STORE).u8(0x60 | 0x08 | 4).u8(0).u8(frame_offset());
        a.op(QOP_CONTINUE_UNWINDING);
    }
    *constants = a.constants;
    return a.finish();
}

// `number_slots`: frame offsets of NUMBER slots whose stored bytes the outcome holds.
// `locals`: the bytes of the frame the outcome holds. `hooked`: a statement hook that notes
// the stack below the frame and each line it is called at and the frame it is called in, and sets the interrupt word at
// every third; when the machine polls the word, the frame's locals and the stack below it
// as they are then are noted (so where the poll came is seen) and the word cleared.
// constants_apart: the constants in a block of their own that ends with them, so that the
// sanitizer sees any read past the constant area. `more`: host entries set before the run.
// `stack`: the bytes below the frame that the outcome and the notes hold. `plain`: a host
// entry marked as never re-entering the run.
uint32_t noted_stack = kStack;  // run()'s stack, for its statement hook
Outcome run(const std::vector<uint8_t> &code, const std::vector<uint8_t> &constants, bool general_only,
            const std::vector<uint32_t> &number_slots = {}, uint32_t locals = kLocals, bool hooked = false,
            bool constants_apart = false, const std::function<void(TestHost &)> &more = {}, uint32_t stack = kStack,
            void (*plain)(void *, uint32_t) = nullptr)
{
    noted_stack = stack;
    execution_record *er = nullptr;
    // The host zero-fills what it allocates: code may read the uncleared rest of a machine
    // heap block (past its frame, its package data or its arguments), and both runs must
    // find the same bytes there.
    RuntimeSession rs(PSI_VERSION_DEFAULT, nullptr, [hooked, locals, stack, &er, &more](TestHost &h) {
        h.ops.allocate = [](runtime_session *, void *, uint32_t length, int32_t, int32_t) -> void * {
            return std::calloc(1, length);
        };
        if (more)
            more(h);
        if (!hooked)
            return;
        h.ops.statement_hook = [](runtime_session *s, void *host, execution_record *record) -> int32_t {
            auto *t = static_cast<TestHost *>(host);
            // The stack below the frame as the statement finds it: the words the statements
            // before it pushed.
            std::string stack = "stack";
            qro_guarded(s, 0, [&] {
                const uint8_t *p = qrm_read(record, record->frame - noted_stack, noted_stack);
                for (uint32_t k = 0; k < noted_stack; ++k)
                    stack += " " + std::to_string(p[k]);
                return 0;
            });
            t->messages.push_back({0, 0, 0, stack});
            t->messages.push_back({static_cast<int32_t>(record->frame), 0, record->report->call_line, "line"});
            if (std::count_if(t->messages.begin(), t->messages.end(),
                              [](const HostMessage &m) { return m.text == "line"; }) % 3 == 0)
                t->interrupt_flag = 1;
            return 0;
        };
        h.on_interrupt = [locals, stack, &er](runtime_session *s) {
            auto *t = static_cast<TestHost *>(s->host);
            std::string note = "interrupt";
            const auto line = std::find_if(t->messages.rbegin(), t->messages.rend(),
                                           [](const HostMessage &m) { return m.text == "line"; });
            if (er && line != t->messages.rend() && line->number)
                qro_guarded(s, 0, [&] {
                    const qaddr frame = static_cast<qaddr>(line->number);
                    const uint8_t *p = qrm_read(er, frame + FRAME_SIZE, locals - FRAME_SIZE);
                    for (uint32_t k = 0; k < locals - FRAME_SIZE; ++k)
                        note += " " + std::to_string(p[k]);
                    // And the stack below the frame: the words the statements push, a slot
                    // on the stack.
                    note += " |";
                    p = qrm_read(er, frame - stack, stack);
                    for (uint32_t k = 0; k < stack; ++k)
                        note += " " + std::to_string(p[k]);
                    return 0;
                });
            t->messages.push_back({0, 0, 0, note});
            t->interrupt_flag = 0;
        };
    });
    qrt_state(rs.s)->general_path_only = general_only;
    if (plain) {
        EXPECT_EQ(qro_mark_plain_entry(rs.s, plain), 0);
    }
    library_unit *u = rs.unit("D", code, {0}, constants);
    const std::unique_ptr<uint8_t[]> apart(constants_apart ? new uint8_t[constants.size()] : nullptr);
    if (apart)
        qro_guarded(rs.s, 0, [&] {
            std::memcpy(apart.get(), constants.data(), constants.size());
            part_init_flat(rs.s, &u->constants, apart.get(), static_cast<uint32_t>(constants.size()), 0);
            return 0;
        });
    Outcome o;
    er = peiacs(rs.s);
    EXPECT_EQ(peiics(rs.s, er, u, 0), 0);
    o.state = peirrc(rs.s, er);
    o.check = rs.s->check;
    o.exception = peigex(rs.s, er);
    o.condition = er->condition;
    o.ip = er->ip;
    o.sp = er->sp;
    o.frame = er->frame;
    for (const HostMessage &m : rs.host.messages)
        o.messages.push_back(std::to_string(m.number) + " " + m.text);
    if (o.check == 0)
        qro_guarded(rs.s, 0, [&] {
            const uint8_t *p = qrm_read(er, er->frame - stack, stack + locals);
            o.frame_bytes.assign(p, p + stack + locals);
            // The scratch words, where small literals are stored as operands.
            const uint8_t *scratch = qrm_read(er, er->scratch, 4);
            o.frame_bytes.insert(o.frame_bytes.end(), scratch, scratch + 4);
            for (uint32_t slot : number_slots) {
                const uint8_t *value = qrm_read(er, qrm_slot_storage(er, er->frame + slot), 24);
                o.frame_bytes.insert(o.frame_bytes.end(), value, value + 24);
            }
            return 0;
        });
    peidcs(rs.s, er);
    return o;
}

// A NUMBER by reference as a constant: indicator, length byte, stored bytes. Money, counts,
// long values, negatives, zero, infinity, NULL and now and then damaged bytes.
std::vector<uint8_t> random_number(std::mt19937 &rng)
{
    std::vector<uint8_t> v(3 + 21, 0);
    const uint32_t kind = rng() % 16;
    if (kind == 0) {
        v[0] = v[1] = 0xFF;  // NULL
        v[2] = 1;
        v[3] = 0x80;
    } else if (kind == 1) {
        // Damaged: any length byte (past 21 too) and any bytes.
        for (uint8_t &byte : v)
            byte = static_cast<uint8_t>(rng());
        v[0] = v[1] = 0;
        v[2] = static_cast<uint8_t>(rng() % 26);
    } else if (kind == 2) {
        static const std::vector<uint8_t> kForms[] = {{1, 0x80}, {2, 0xFF, 0x65}, {1, 0x00}, {2, 0xC1, 100}};
        const std::vector<uint8_t> &f = kForms[rng() % 4];
        std::copy(f.begin(), f.end(), v.begin() + 2);
    } else {
        char text[64];
        if (kind < 10)
            std::snprintf(text, sizeof text, "%s%u.%02u", rng() % 4 ? "" : "-", static_cast<unsigned>(rng() % 100000),
                          static_cast<unsigned>(rng() % 100));
        else if (kind < 13)
            std::snprintf(text, sizeof text, "%d", static_cast<int>(rng() % 2000) - 1000);
        else
            std::snprintf(text, sizeof text, "%s%u%u%u.%u", rng() % 2 ? "-" : "", static_cast<unsigned>(rng()),
                          static_cast<unsigned>(rng()), static_cast<unsigned>(rng()), static_cast<unsigned>(rng()));
        numdate::evnchn(text, v.data() + 2, 22);
    }
    v.resize(3u + (v[2] > 21 ? 21 : v[2]));
    return v;
}

// A NUMBER by reference as a constant from its text, or NULL for nullptr.
std::vector<uint8_t> number_bytes(const char *text)
{
    std::vector<uint8_t> v(3 + 21, 0);
    if (!text) {
        v[0] = v[1] = 0xFF;
        v[2] = 1;
        v[3] = 0x80;
    } else {
        numdate::evnchn(text, v.data() + 2, 22);
    }
    v.resize(3u + v[2]);
    return v;
}

// A random NUMBER program: two slots of the frame (B+32, B+64) and one on the stack, each
// under a random constraint (unconstrained, NUMBER(6,2), NUMBER(3), or -1: storage at its
// first store), given first values; then references to slots, constants or wild places,
// arithmetic into the stack slot and stores into slots or wild places.
std::vector<uint8_t> random_number_program(std::mt19937 &rng, std::vector<uint8_t> *constants)
{
    Assembler a;
    std::vector<uint32_t> values;
    for (int k = 0; k < 8; ++k)
        values.push_back(a.constant_bytes(random_number(rng)));
    const auto constraint = [&rng]() -> int32_t {
        static const int32_t kConstraints[] = {0, 0, 0, 0, numdate::evn_constraint(6, 2),
                                               numdate::evn_constraint(12, 2), numdate::evn_constraint(3, 0), -1};
        return kConstraints[rng() % 8];
    };
    const auto value = [&]() { return values[rng() % values.size()]; };
    a.enter(kLocals, kStack);
    for (uint32_t slot : {32u, 64u}) {
        a.push_word(constraint()).op(QOP_INIT_NUMBER).u8(106).u8(slot);
        a.op(QOP_ADDRESS).u8(Assembler::CONSTANT_MODE).u16(value()).op(QOP_STORE_NUMBER).u8(106).u8(slot);
    }
    a.push_word(32).op(QOP_RESERVE).push_word(constraint()).op(QOP_INIT_NUMBER).u8(0x68).u8(4);
    // Now and then the constant area ends in a value cut short: its length byte asks for
    // bytes past the end of the area.
    if (rng() % 2) {
        std::vector<uint8_t> cut = random_number(rng);
        if (cut.size() > 4) {
            cut.resize(3 + rng() % (cut.size() - 3));
            values.push_back(a.constant_bytes(cut));
        }
    }
    const auto slot = [&rng]() -> uint8_t {
        const uint32_t r = rng() % 64;
        return r < 62 ? (r % 2 ? 32 : 64) : static_cast<uint8_t>(rng());
    };
    // A reference pushed; `above` words already lie over the stack slot.
    const auto reference = [&](uint32_t above) {
        const uint32_t r = rng() % 32;
        if (r < 12) {
            a.op(QOP_STORAGE_NUMBER).u8(106).u8(slot());
            return;
        }
        if (r < 24) {
            const uint32_t at = value();
            if (at < 256 && rng() % 2)
                a.op(QOP_ADDRESS).u8(0x60 | 0x08 | 6).u8(at);
            else
                a.op(QOP_ADDRESS).u8(Assembler::CONSTANT_MODE).u16(at);
            return;
        }
        switch (r % 4) {
        case 0:
        case 1:
            a.op(QOP_STORAGE_NUMBER).u8(0x68).u8(4 * above);
            break;
        case 2:
            if (rng() % 4 == 0)
                a.op(QOP_ADDRESS).u8(0x60 | 6);  // the constant area's first value
            else
                a.op(QOP_ADDRESS).u8(rng() % 2 ? 106 : 105).u8(rng());
            break;
        default:
            a.op(rng() % 2 ? QOP_STORAGE_TEXT : QOP_STORAGE_NUMBER).u8(rng() % 2 ? 105 : rng() % 64).u8(rng() % 16);
            break;
        }
    };
    static const uint8_t kArithmetic[] = {QOP_NUM_ADD, QOP_NUM_SUB, QOP_NUM_MUL, QOP_NUM_ADD,
                                          QOP_NUM_SUB, QOP_NUM_MUL, QOP_NUM_ADD, QOP_NUM_DIV};
    const int count = 2 + static_cast<int>(rng() % 10);
    for (int n = 0; n < count; ++n) {
        const uint32_t kind = rng() % 10;
        if (kind >= 8) {
            // Straight into a variable, as compiled assignments do: the slot's storage and
            // constraint pushed as a slot of the stack, the result stored through it.
            a.op(rng() % 4 ? QOP_SLOT_NUMBER : QOP_SLOT_TEXT);
            if (rng() % 8)
                a.u8(106).u8(slot());
            else
                a.u8(rng() % 2 ? 105 : 0x68).u8(rng() % 16);
            reference(2);
            reference(3);
            // Now and then the pair is not dropped at once: the statement is not the one
            // the path does whole.
            a.op(kArithmetic[rng() % sizeof kArithmetic]).op(QOP_DROP).op(rng() % 8 ? QOP_DROP : QOP_NOP);
        } else if (kind < 2) {
            // Into a value temporary, as compiled expressions do: storage at its first store,
            // given back when the value heap is released.
            a.op(QOP_VALUE_MARK);
            reference(2);
            reference(3);
            a.op(kArithmetic[rng() % sizeof kArithmetic]);
            a.op(QOP_STORAGE_NUMBER).u8(0x68).u8(0).op(QOP_STORE_NUMBER).u8(106).u8(slot());
            a.op(QOP_DROP).op(QOP_DROP).op(QOP_VALUE_RELEASE);
        } else if (kind < 5) {
            reference(0);
            reference(1);
            a.op(kArithmetic[rng() % sizeof kArithmetic]);
            // The result's storage, now and then that of a slot one word above it.
            if (rng() % 2)
                a.op(QOP_STORAGE_NUMBER).u8(0x68).u8(rng() % 8 ? 0 : 4).op(QOP_STORE_NUMBER).u8(rng() % 8 ? 106 : 0x68).u8(slot());
        } else {
            reference(0);
            const uint32_t to = rng() % 16;
            if (to > 1)
                a.op(QOP_STORE_NUMBER).u8(106).u8(slot());
            else if (to == 1)
                a.op(QOP_STORE_NUMBER).u8(0x68).u8(4);
            else
                a.op(QOP_STORE_NUMBER).u8(rng() % 2 ? 97 : 98);  // the arguments or the frame, no offset
        }
    }
    a.op(QOP_TO_HOST);
    *constants = a.constants;
    return a.finish();
}


// A random program of integer loops as compiled code makes them and as hand-built code
// may: FOR loops (the bound test of a counter's pair against a bound's, the jump out, the
// body, the counter stepped, the jump back) and loops whose last compare jumps back to
// their head, their bodies runs of statements (lines, x := x + literal, x := y + z,
// compares of a word with a constant and their jumps out, back to the head or on, counts
// up and down, NUMBER assignments of sums, differences and products in both their forms,
// s := s + k of a constant k in both forms, which a loop may keep in a register while it
// runs (money, small steps, halves, carries to a new exponent, steps that take s out of
// the short sum's range, negatives, NULL; other statements that read or write s, or the
// slot on the stack, beside it), loops inside them) and now and then an instruction that
// is none of these;
// jumps from before a loop into its body; small and edge values, NULLs and mismatched
// pairs, so that sums overflow and tests meet NULLs. Every backward jump is bounded by a
// fuel pair past the locals (B+96) that no other instruction reaches: the fuel is counted
// down before the jump (a loop's jump back, and now and then its head too), and its end
// jumps out of the program, so every program ends. The NUMBER variables lie past the fuel
// (kLoopNumbers), each under a random constraint and given a random first value (NULL,
// zero, infinity, damaged bytes among them), with a slot on the stack that the sums of the
// second form go to; now and then an integer variable's pair is taken as a NUMBER slot,
// its words as a slot's and its value in the variables after it (never past the fuel).
// `calls`: the loops' statements include calls of leaf functions and procedures (defined
// after the program's end), which the loop may take as its steps.
std::vector<uint8_t> random_loop_program(std::mt19937 &rng, std::vector<uint8_t> *constants, bool calls = false)
{
    Assembler a;
    constexpr uint32_t kFuel = kLocals;
    const auto value = [&rng]() -> int32_t {
        static const int32_t edges[] = {INT32_MAX, INT32_MAX - 1, INT32_MIN, INT32_MIN + 1, 60000, -60000};
        if (rng() % 3 == 0)
            return edges[rng() % (sizeof edges / sizeof edges[0])];
        return static_cast<int32_t>(rng() % 16) - 3;
    };
    const uint32_t zero = a.constant(0);
    std::vector<uint32_t> words;
    for (int k = 0; k < 6; ++k)
        words.push_back(a.constant(value()));
    const auto word = [&]() { return words[rng() % words.size()]; };
    std::vector<uint32_t> numbers;
    for (int k = 0; k < 6; ++k)
        numbers.push_back(a.constant_bytes(random_number(rng)));
    numbers.push_back(a.constant_bytes(number_bytes("12.34")));
    // Steps and first values for s := s + k: money, small steps, halves (a last digit 0 every
    // other sum), values a carry takes to a new exponent, values that leave the short sum's
    // range after a few rounds, negatives, long values, NULL.
    static const char *const kSteps[] = {"12.34", "0.01", "0.5", "1", "250", "0.001", "1234.5678", "-0.01",
                                         "99.99", "9999999999.99", "999999999999", "12345678901234567.5", nullptr};
    std::vector<uint32_t> steps;
    for (const char *k : kSteps)
        steps.push_back(a.constant_bytes(number_bytes(k)));
    for (int k = 0; k < 4; ++k)
        numbers.push_back(steps[rng() % (sizeof kSteps / sizeof kSteps[0])]);
    const auto number_constant = [&]() { return numbers[rng() % numbers.size()]; };
    const auto step_constant = [&]() { return rng() % 8 ? steps[rng() % 8] : number_constant(); };
    const auto constraint = [&rng]() -> int32_t {
        static const int32_t kConstraints[] = {0, 0, 0, 0, 0, numdate::evn_constraint(6, 2),
                                               numdate::evn_constraint(3, 0), -1};
        return kConstraints[rng() % 8];
    };
    a.enter(kLoopLocals, kStack);
    for (uint32_t off = FRAME_SIZE; off + 8 <= kLocals; off += 8) {
        a.op(QOP_LOAD).u8(Assembler::CONSTANT_MODE).u16(word()).op(QOP_STORE).u8(106).u8(off + 4);
        a.push_word(rng() % 8 == 0 ? 1 : 0).op(QOP_STORE).u8(106).u8(off);
    }
    for (uint32_t slot : kLoopNumbers) {
        a.push_word(constraint()).op(QOP_INIT_NUMBER).u8(106).u8(slot);
        a.op(QOP_ADDRESS).u8(Assembler::CONSTANT_MODE).u16(number_constant()).op(QOP_STORE_NUMBER).u8(106).u8(slot);
    }
    a.push_word(32).op(QOP_RESERVE).push_word(constraint()).op(QOP_INIT_NUMBER).u8(0x68).u8(4);
    // Fuel for a few hundred backward jumps, now and then for a few only.
    a.op(QOP_LOAD).u8(Assembler::CONSTANT_MODE).u16(a.constant(rng() % 4 ? 300 : static_cast<int32_t>(rng() % 4)));
    a.op(QOP_STORE).u8(106).u8(kFuel + 4).push_word(0).op(QOP_STORE).u8(106).u8(kFuel);
    // A variable's pair (its indicator's offset; its value 4 bytes on), and now and then a
    // word of another as its indicator.
    const auto variable = [&rng]() -> uint8_t { return static_cast<uint8_t>(FRAME_SIZE + 8 * (rng() % 8)); };
    const auto indicator = [&](uint8_t v) -> uint8_t { return rng() % 8 ? v : static_cast<uint8_t>(variable() + 4 * (rng() % 2)); };
    const auto number_slot = [&rng]() -> uint8_t {
        if (rng() % 16 == 0)
            return static_cast<uint8_t>(FRAME_SIZE + 8 * (rng() % 5));
        return static_cast<uint8_t>(kLoopNumbers[rng() % 2]);
    };
    const auto constant_operand = [&](uint32_t at) {
        if (at < 256 && rng() % 2)
            a.op(QOP_ADDRESS).u8(0x60 | 0x08 | 6).u8(static_cast<uint8_t>(at));
        else
            a.op(QOP_ADDRESS).u8(Assembler::CONSTANT_MODE).u16(at);
    };
    const auto number_operand = [&]() {
        if (rng() % 2) {
            a.op(rng() % 4 ? QOP_STORAGE_NUMBER : QOP_STORAGE_TEXT).u8(106).u8(number_slot());
            return;
        }
        const uint32_t at = number_constant();
        if (at < 256 && rng() % 2)
            a.op(QOP_ADDRESS).u8(0x60 | 0x08 | 6).u8(static_cast<uint8_t>(at));
        else
            a.op(QOP_ADDRESS).u8(Assembler::CONSTANT_MODE).u16(at);
    };
    static const uint8_t kArithmetic[] = {QOP_NUM_ADD, QOP_NUM_ADD, QOP_NUM_ADD, QOP_NUM_SUB,
                                          QOP_NUM_SUB, QOP_NUM_MUL, QOP_NUM_MUL, QOP_NUM_DIV};
    static const uint8_t sums[] = {QOP_ADD_L, QOP_SUB_L, QOP_ADD_W, QOP_SUB_W};
    static const uint8_t stores[] = {QOP_STORE, QOP_STORE + 3, QOP_STORE_WORD};
    // Conditional jumps: by condition (greater, equal, less, and their unions), strict or not.
    const auto conditional = [&rng](bool wide) -> uint8_t {
        const uint32_t condition = 1 + rng() % 6;
        const uint32_t base = wide ? (rng() % 2 ? QOP_JUMP_COND16 : QOP_JUMP_STRICT16)
                                   : (rng() % 2 ? QOP_JUMP_COND8 : QOP_JUMP_STRICT8);
        // The condition is the opcode's low three bits.
        return static_cast<uint8_t>(base - (base & 7) + condition);
    };
    const auto fuel = [&]() {
        a.op(QOP_DEC_L).u8(106).u8(kFuel);
        a.op(QOP_LOAD).u8(106).u8(kFuel + 4).op(QOP_PUSH_ZERO);
        a.op(QOP_LOAD).u8(Assembler::CONSTANT_MODE).u16(zero).op(QOP_PUSH_ZERO).op(QOP_INT_CMP);
        a.op(QOP_JUMP_STRICT16 + 6).rel16("end");  // fuel <= 0
    };
    const auto compare_constant = [&]() {
        a.op(QOP_LOAD).u8(106).u8(variable() + 4).op(QOP_PUSH_ZERO);
        a.op(QOP_LOAD).u8(Assembler::CONSTANT_MODE).u16(word()).op(QOP_PUSH_ZERO).op(QOP_INT_CMP);
    };
    // A backward jump to `label`, `from` bytes back from here when taken: by 8 bits where it
    // reaches, now and then.
    const auto back = [&](uint8_t always_or_condition, const std::string &label, uint32_t from) {
        const bool wide = a.here() + 2 - from > 120 || rng() % 2;
        const uint8_t op = always_or_condition ? uint8_t{wide ? QOP_JUMP16 : QOP_JUMP8} : conditional(wide);
        a.op(op);
        if (wide)
            a.rel16(label);
        else
            a.rel8(label);
    };
    int loops = 0;
    std::function<void(int)> loop = [&](int depth) {
        const std::string id = std::to_string(loops++);
        const std::string head = "H" + id, out = "X" + id, into = "I" + id;
        const bool counted = rng() % 2, fuel_at_head = rng() % 2;
        const uint8_t counter = variable(), bound = variable();
        a.label("P" + id);
        const uint32_t before_at = a.here();
        if (counted && rng() % 4) {
            // Mostly a few rounds from a small start to a small bound, as FOR loops count.
            const bool few = rng() % 4;
            a.op(QOP_LOAD).u8(Assembler::CONSTANT_MODE).u16(few ? a.constant(static_cast<int32_t>(rng() % 3)) : word());
            a.op(QOP_STORE).u8(106).u8(counter + 4).push_word(0).op(QOP_STORE).u8(106).u8(counter);
            if (few && bound != counter) {
                a.op(QOP_LOAD).u8(Assembler::CONSTANT_MODE).u16(a.constant(static_cast<int32_t>(2 + rng() % 8)));
                a.op(QOP_STORE).u8(106).u8(bound + 4).push_word(0).op(QOP_STORE).u8(106).u8(bound);
            }
        }
        // Now and then a jump into the body, past the head.
        const bool entered = rng() % 4 == 0;
        if (entered) {
            compare_constant();
            a.op(conditional(true)).rel16(into);
        }
        a.label(head);
        const uint32_t head_at = a.here();
        if (fuel_at_head)
            fuel();
        if (counted) {
            a.op(QOP_LOAD_WORD).u8(106).u8(counter + 4).op(QOP_LOAD_SHALF).u8(106).u8(indicator(counter));
            a.op(rng() % 2 ? QOP_LOAD_WORD : QOP_LOAD).u8(106).u8(bound + 4);
            a.op(rng() % 2 ? QOP_CMP_L : QOP_CMP_W).u8(106).u8(indicator(bound));
            // Mostly out when the counter has passed the bound.
            a.op(rng() % 4 ? uint8_t{QOP_JUMP_STRICT16 + 1} : conditional(true)).rel16(out);
        }
        const int statements = 1 + static_cast<int>(rng() % 5);
        const int entry = static_cast<int>(rng() % statements);
        for (int n = 0; n < statements; ++n) {
            if (entered && n == entry)
                a.label(into);
            switch (rng() % (calls ? 24 : 21)) {
            case 0:
            case 1:
                a.line(rng() % 65536);
                break;
            case 21:
            case 22: {
                // y := f(x) as compiled code calls a function.
                const uint8_t x = variable(), y = rng() % 2 ? x : variable();
                a.op(QOP_ZERO).op(QOP_PUSH_MINUS_ONE);
                a.op(QOP_LOAD_WORD).u8(106).u8(x + 4).op(QOP_LOAD_SHALF).u8(106).u8(indicator(x));
                a.op(QOP_CALL_LOCAL).u8(0).rel16("F" + std::to_string(rng() % 3));
                a.op(QOP_DROP).op(QOP_DROP).op(stores[rng() % 3]).u8(106).u8(y);
                a.op(stores[rng() % 3]).u8(106).u8(y + 4);
                break;
            }
            case 23:
                // A procedure's call with two words pushed.
                a.op(QOP_LOAD).u8(106).u8(variable() + 4).op(QOP_LOAD).u8(106).u8(variable() + 4 * (rng() % 2));
                a.op(QOP_CALL_LOCAL).u8(0).rel16("Q" + std::to_string(rng() % 3));
                break;
            case 2:
            case 3:
            case 4:
            case 14: {
                const uint8_t x = variable(), y = rng() % 2 ? x : variable();
                a.op(QOP_LOAD_WORD).u8(106).u8(x + 4).op(QOP_LOAD_SHALF).u8(106).u8(indicator(x));
                a.op(QOP_LOAD_SHALF).u8(rng() % 64).op(sums[rng() % 4]).u8(0);
                a.op(stores[rng() % 3]).u8(106).u8(y).op(stores[rng() % 3]).u8(106).u8(y + 4);
                break;
            }
            case 5:
            case 6: {
                const uint8_t y = variable();
                a.op(QOP_LOAD).u8(106).u8(variable() + 4).op(QOP_PUSH_ZERO);
                a.op(QOP_LOAD).u8(106).u8(y + 4).op(sums[rng() % 4]).u8(106).u8(indicator(y));
                a.op(QOP_DROP).op(stores[rng() % 3]).u8(106).u8(variable() + 4);
                break;
            }
            case 7:
            case 8: {
                // A compare and its jump: out, on past the next statement, or back to the
                // head (the fuel counted down first where the head does not count it).
                const uint32_t to = rng() % 3;
                if (to == 2 && !fuel_at_head)
                    fuel();
                compare_constant();
                if (to == 2)
                    back(0, head, head_at);
                else
                    a.op(conditional(true)).rel16(to ? out : "N" + id + "." + std::to_string(n));
                break;
            }
            case 9:
            case 10:
            case 11:
                a.op(rng() % 2 ? QOP_INC_L : QOP_DEC_L).u8(106).u8(variable());
                break;
            case 12:
                if (depth == 0) {
                    loop(depth + 1);
                    break;
                }
                [[fallthrough]];
            case 13:
                // Something the loop does not do, so the instructions go one by one.
                if (rng() % 2)
                    a.op(QOP_LOAD).u8(106).u8(variable()).op(QOP_PUSH_ZERO).op(QOP_DROP).op(QOP_DROP);
                else
                    a.op(QOP_NOP);
                break;
            case 16:
            case 17:
                // s := x op y, through s's pair or through the slot on the stack.
                if (rng() % 2) {
                    a.op(QOP_SLOT_NUMBER).u8(106).u8(number_slot());
                    number_operand();
                    number_operand();
                    a.op(kArithmetic[rng() % sizeof kArithmetic]).op(QOP_DROP).op(QOP_DROP);
                } else {
                    number_operand();
                    number_operand();
                    a.op(kArithmetic[rng() % sizeof kArithmetic]);
                    a.op(QOP_STORAGE_NUMBER).u8(0x68).u8(0).op(QOP_STORE_NUMBER).u8(106).u8(number_slot());
                }
                break;
            case 18:
            case 19:
            case 20: {
                // s := s + k or k + s, k a constant, in either form: a sum the loop may keep
                // in a register, unless another statement of the loop reaches s.
                const uint8_t s_slot = number_slot();
                const bool through_pair = rng() % 2, k_first = rng() % 4 == 0;
                const uint32_t k = step_constant();
                if (through_pair)
                    a.op(QOP_SLOT_NUMBER).u8(106).u8(s_slot);
                if (k_first)
                    constant_operand(k);
                a.op(QOP_STORAGE_NUMBER).u8(106).u8(s_slot);
                if (!k_first)
                    constant_operand(k);
                a.op(rng() % 16 ? QOP_NUM_ADD : QOP_NUM_SUB);
                if (through_pair)
                    a.op(QOP_DROP).op(QOP_DROP);
                else
                    a.op(QOP_STORAGE_NUMBER).u8(0x68).u8(0).op(QOP_STORE_NUMBER).u8(106).u8(s_slot);
                break;
            }
            default:
                // A jump back out of the loop, to before it.
                fuel();
                compare_constant();
                back(0, "P" + id, before_at);
                break;
            }
            a.label("N" + id + "." + std::to_string(n - 1));
        }
        a.label("N" + id + "." + std::to_string(statements - 1));
        // Counted down before the jump back even where the head counts too, so that a run
        // that went back to some other step than the head would still end.
        fuel();
        if (counted) {
            a.op(rng() % 4 ? QOP_INC_L : QOP_DEC_L).u8(106).u8(counter);
            back(1, head, head_at);
        } else {
            compare_constant();
            back(0, head, head_at);
        }
        a.label(out);
    };
    const int count = 1 + static_cast<int>(rng() % 3);
    for (int n = 0; n < count; ++n)
        loop(0);
    // Room after the loops, so that they lie inside the code the path does statements in.
    for (int k = 0; k < 16; ++k)
        a.op(QOP_NOP);
    a.label("end").op(QOP_TO_HOST);
    if (calls) {
        // Three functions and three procedures: frames that fit, whose stack is too small for
        // the body's pushes, of more than 64 bytes, too small for the record, in a heap block
        // of their own; now and then a line, a result stored elsewhere, a sum stored over the
        // caller's record.
        static const uint32_t kFrames[][2] = {{36, 16}, {40, 8}, {40, 4}, {200, 64}, {16, 16}, {64, 20000}};
        for (int k = 0; k < 3; ++k) {
            const auto &f = kFrames[rng() % 6];
            a.label("F" + std::to_string(k)).enter(f[0], f[1]);
            if (rng() % 2)
                a.line(rng() % 65536);
            a.op(QOP_LOAD_WORD).u8(105).u8(rng() % 8 ? 4 : 8).op(QOP_LOAD_SHALF).u8(97);
            a.op(QOP_LOAD_SHALF).u8(rng() % 64).op(sums[rng() % 4]).u8(0);
            const uint8_t result = rng() % 8 ? 8 : 0;
            a.op(QOP_STORE).u8(105).u8(result).op(QOP_STORE).u8(105).u8(result + 4);
            if (rng() % 4 == 0)
                a.line(rng() % 65536);
            a.op(QOP_RETURN).u8(0);
        }
        for (int k = 0; k < 3; ++k) {
            const auto &f = kFrames[rng() % 6];
            a.label("Q" + std::to_string(k)).enter(f[0], f[1]);
            if (rng() % 2)
                a.line(rng() % 65536);
            a.op(rng() % 4 ? QOP_LOAD : QOP_LOAD_WORD).u8(105).u8(4 * (rng() % 2)).op(QOP_PUSH_ZERO);
            a.op(QOP_LOAD).u8(105).u8(4 * (rng() % 2)).op(QOP_PUSH_ZERO);
            a.op(rng() % 4 ? QOP_ADD : QOP_SUB).op(QOP_DROP);
            const uint8_t to = rng() % 8 ? static_cast<uint8_t>(variable() + 4) : static_cast<uint8_t>(4 * (rng() % 8));
            a.op(QOP_STORE).u8(0x60 | 0x08 | 4).u8(0).u8(to);
            a.op(QOP_RETURN).u8(8);
        }
    }
    *constants = a.constants;
    return a.finish();
}
} // namespace

TEST(FastPath, AgreesWithTheGeneralPathOnNumberPrograms)
{
    std::mt19937 rng(20261218);
    int finished = 0, raised = 0;
    for (int n = 0; n < kPrograms; ++n) {
        std::vector<uint8_t> constants;
        const std::vector<uint8_t> code = random_number_program(rng, &constants);
        const Outcome fast = run(code, constants, false, {32, 64}), general = run(code, constants, true, {32, 64});
        ASSERT_TRUE(fast == general) << "program " << n << ": state " << fast.state << "/" << general.state
                                     << ", exception " << fast.exception << "/" << general.exception << ", check "
                                     << fast.check << "/" << general.check;
        (fast.state == PEI_FINISHED && fast.check == 0 ? finished : raised)++;
    }
    EXPECT_GT(finished, kPrograms / 10);
    EXPECT_GT(raised, kPrograms / 10);
}

TEST(FastPath, AgreesWithTheGeneralPathOnRandomPrograms)
{
    std::mt19937 rng(20261217);
    int finished = 0, raised = 0;
    for (int n = 0; n < kPrograms; ++n) {
        std::vector<uint8_t> constants;
        const std::vector<uint8_t> code = random_program(rng, &constants);
        const Outcome fast = run(code, constants, false), general = run(code, constants, true);
        ASSERT_TRUE(fast == general) << "program " << n << ": state " << fast.state << "/" << general.state
                                     << ", exception " << fast.exception << "/" << general.exception << ", check "
                                     << fast.check << "/" << general.check;
        (fast.state == PEI_FINISHED && fast.check == 0 ? finished : raised)++;
    }
    // Both kinds of ending must be common, or the programs test too little.
    EXPECT_GT(finished, kPrograms / 10);
    EXPECT_GT(raised, kPrograms / 10);
}

namespace {

// Random loops from `seed` (with calls among their statements when `calls`) on both paths;
// with calls the outcome holds the bytes past the frame too, where the callees' frames lie.
// Half the hooked runs give the hook a set of lines (a quarter of all lines), so that some
// loops have a hook that wants none of their lines and others one that wants a few.
void random_loops_agree(uint32_t seed, bool calls)
{
    std::mt19937 rng(seed);
    const uint32_t seen = calls ? kLoopLocals + 320 : kLoopLocals;
    int finished = 0, raised = 0;
    std::vector<uint8_t> lines(65536 / 8);
    for (int n = 0; n < kPrograms; ++n) {
        std::vector<uint8_t> constants;
        const std::vector<uint8_t> code = random_loop_program(rng, &constants, calls);
        const bool hooked = rng() % 4 == 0, some_lines = hooked && rng() % 2 == 0;
        for (uint8_t &b : lines)
            b = some_lines ? static_cast<uint8_t>(rng() & rng()) : 0;
        const auto line_set = [&](TestHost &h) {
            if (some_lines) {
                h.ops.statement_lines = lines.data();
                h.ops.statement_line_count = 65536;
            }
        };
        const std::vector<uint32_t> numbers(std::begin(kLoopNumbers), std::end(kLoopNumbers));
        const Outcome fast = run(code, constants, false, numbers, seen, hooked, false, line_set);
        const Outcome general = run(code, constants, true, numbers, seen, hooked, false, line_set);
        ASSERT_TRUE(fast == general) << "program " << n << ": state " << fast.state << "/" << general.state
                                     << ", exception " << fast.exception << "/" << general.exception << ", check "
                                     << fast.check << "/" << general.check << ", ip " << fast.ip << "/"
                                     << general.ip;
        (fast.state == PEI_FINISHED && fast.check == 0 ? finished : raised)++;
    }
    EXPECT_GT(finished, kPrograms / 10);
    EXPECT_GT(raised, kPrograms / 10);
}

}  // namespace

TEST(FastPath, AgreesWithTheGeneralPathOnRandomLoops) { random_loops_agree(20261220, false); }

TEST(FastPath, AgreesWithTheGeneralPathOnRandomLoopsThatCall) { random_loops_agree(20270102, true); }

namespace {

// An integer variable's pair at B+at set to v (NULL when null), as compiled code sets it.
void set_pair(Assembler &a, uint32_t at, int32_t v, bool null)
{
    a.op(QOP_LOAD).u8(Assembler::CONSTANT_MODE).u16(a.constant(v)).op(QOP_STORE).u8(106).u8(at + 4);
    a.push_word(null ? 1 : 0).op(QOP_STORE).u8(106).u8(at);
}

// A FOR loop's test at its head, as compiled code makes it: out when the pair at B+i_at is
// past the pair at B+bound_at.
void for_head(Assembler &a, uint32_t i_at, uint32_t bound_at)
{
    a.op(QOP_LOAD_WORD).u8(106).u8(i_at + 4).op(QOP_LOAD_SHALF).u8(106).u8(i_at);
    a.op(QOP_LOAD_WORD).u8(106).u8(bound_at + 4).op(QOP_CMP_L).u8(106).u8(bound_at);
    a.op(QOP_JUMP_STRICT16 + 1).rel16("out");
}

// s := s + 1 for the pair at B+s_at, as compiled code makes it.
void add_one(Assembler &a, uint32_t s_at)
{
    a.op(QOP_LOAD_WORD).u8(106).u8(s_at + 4).op(QOP_LOAD_SHALF).u8(106).u8(s_at);
    a.op(QOP_LOAD_SHALF).u8(1).op(QOP_ADD_L).u8(0);
    a.op(QOP_STORE).u8(106).u8(s_at).op(QOP_STORE).u8(106).u8(s_at + 4);
}

// Ends a's code and runs it on both paths, which must agree; returns the general path's outcome.
// `stack`: the bytes below the frame that the outcome holds.
Outcome run_both(Assembler &a, bool hooked, int n, uint32_t stack = kStack)
{
    for (int k = 0; k < 16; ++k)
        a.op(QOP_NOP);
    a.op(QOP_TO_HOST);
    const std::vector<uint8_t> code = a.finish();
    const Outcome fast = run(code, a.constants, false, {}, kLocals, hooked, false, {}, stack);
    const Outcome general = run(code, a.constants, true, {}, kLocals, hooked, false, {}, stack);
    EXPECT_TRUE(fast == general) << "case " << n << ": state " << fast.state << "/" << general.state
                                 << ", exception " << fast.exception << "/" << general.exception << ", ip " << fast.ip
                                 << "/" << general.ip;
    return general;
}

}  // namespace

// The two integer loops the path runs round at once, as compiled code (a FOR loop of
// s := s + 1) and hand-built code (s := s + i while i <= limit) make them, against the
// general path at every way they can stop: the end, no round at all, a sum or the counter
// overflowing part way, a NULL sum or bound, a statement hook (that sets the interrupt word
// at every third line) and a long run; then the NUMBER loop.
TEST(FastPath, LoopsStopWhereTheInstructionsWould)
{
    struct Case {
        bool compiled, raises;
        int32_t s, i, bound;
        bool s_null = false, bound_null = false, hooked = false;
    };
    const Case cases[] = {
        {true, false, 0, 1, 10},
        {true, false, 0, 5, 4},
        {true, true, INT32_MAX - 5, 1, 10},
        {true, true, 0, INT32_MAX - 2, INT32_MAX},
        {true, false, 0, 1, 10, true},
        {true, true, 0, INT32_MAX - 20, 10, false, true},  // no bound: round until the counter overflows
        {true, false, 0, 1, 10, false, false, true},
        {true, false, -7, -3000, 3000},
        {false, false, 0, 0, 100},
        {false, false, 0, 200, 100},
        {false, true, INT32_MAX - 500, 0, 100},
        {false, true, 0, INT32_MAX - 10, INT32_MAX},
        {false, false, 0, 0, 100, false, false, true},
        {false, false, 0, -3000, 3000},
    };
    int n = 0;
    for (const Case &c : cases) {
        Assembler a;
        const uint32_t s_at = 40, i_at = 48, bound_at = 56;
        a.enter(kLocals, kStack);
        set_pair(a, s_at, c.s, c.s_null);
        set_pair(a, i_at, c.i, false);
        set_pair(a, bound_at, c.bound, c.bound_null);
        // Three lines first: a hook sets the interrupt word at the third, just before the loop.
        for (int k = 0; k < 3; ++k)
            a.line(1 + k);
        a.label("loop");
        if (c.compiled) {
            for_head(a, i_at, bound_at);
            a.line(2);
            add_one(a, s_at);
            a.op(QOP_INC_L).u8(106).u8(i_at);
            a.op(QOP_JUMP8).rel8("loop");
        } else {
            a.op(QOP_LOAD).u8(106).u8(s_at + 4).op(QOP_PUSH_ZERO);
            a.op(QOP_LOAD).u8(106).u8(i_at + 4).op(QOP_ADD_L).u8(106).u8(i_at);
            a.op(QOP_DROP).op(QOP_STORE).u8(106).u8(s_at + 4);
            a.op(QOP_INC_L).u8(106).u8(i_at);
            a.op(QOP_LOAD).u8(106).u8(i_at + 4).op(QOP_PUSH_ZERO);
            a.op(QOP_LOAD).u8(Assembler::CONSTANT_MODE).u16(a.constant(c.bound)).op(QOP_PUSH_ZERO).op(QOP_INT_CMP);
            a.op(QOP_JUMP_STRICT16 + 6).rel16("loop");  // while i <= bound
        }
        a.label("out");
        const Outcome general = run_both(a, c.hooked, n);
        EXPECT_EQ(general.state != PEI_FINISHED || general.check != 0, c.raises) << "case " << n;
        ++n;
    }

    // The NUMBER loop, s := s op k while i <= bound (s at B+64 under a constraint, the slot
    // on the stack under its own), at its ways to stop: the end, a NULL s, a constrained s
    // or stack slot, storage made at the first store, a sum that is zero part way, a
    // product that grows to infinity, s too long for NUMBER(3), the counter overflowing, a
    // statement hook at a line of the body, k at the end of the constant area, a sum that
    // outgrows the short sum, a NULL s that keeps the digits of its last value; then sums
    // kept in a register through long runs, written out at each way the run stops.
    struct NumberCase {
        bool through_pair, raises;
        uint8_t op;
        const char *s, *k;
        int32_t i, bound;
        int32_t s_constraint = 0, stack_constraint = 0;
        bool hooked = false, constant8 = false;
        bool constant_last = false;  // k the last bytes of the constant area
        bool s_nulled = false;       // s given its value, then NULL over it (its digits kept)
        bool k_first = false;        // s := k op s
        bool line_after = false;     // a line right after the assignment
        bool handled = false;        // the loop in a block whose handler takes any exception
        bool add_after = false;      // x := x + 1 after the assignment (three of its pushes written over)
        bool k_past = false;         // k named by its last two bytes, past the constant area's end
    };
    const int32_t money = numdate::evn_constraint(6, 2), small = numdate::evn_constraint(3, 0);
    const NumberCase number_cases[] = {
        {false, false, QOP_NUM_ADD, "0", "12.34", 1, 200},
        {true, false, QOP_NUM_ADD, "0", "12.34", 1, 200},
        {true, false, QOP_NUM_SUB, "1000.5", "0.01", 5, 4},
        {false, false, QOP_NUM_ADD, nullptr, "12.34", 1, 50},
        {true, false, QOP_NUM_ADD, "1", nullptr, 1, 50},
        {false, false, QOP_NUM_ADD, "0", "12.34", 1, 50, money},
        {true, false, QOP_NUM_ADD, "0", "12.34", 1, 50, -1},
        {false, false, QOP_NUM_ADD, "0", "12.34", 1, 50, 0, money},
        {false, false, QOP_NUM_ADD, "-37.02", "12.34", 1, 50},
        {true, false, QOP_NUM_SUB, "37.02", "12.34", 1, 50, 0, 0, false, true},
        {false, false, QOP_NUM_MUL, "7", "99999999999999999999", 1, 50},
        {true, false, QOP_NUM_MUL, "-7", "99999999999999999999", 1, 50},
        {false, true, QOP_NUM_ADD, "0", "12.34", 1, 200, small},
        {false, true, QOP_NUM_ADD, "0", "12.34", INT32_MAX - 3, INT32_MAX},
        {false, false, QOP_NUM_ADD, "0", "12.34", 1, 50, 0, 0, true},
        {true, false, QOP_NUM_MUL, "1.5", "1.01", 1, 50, 0, 0, true, true},
        {false, false, QOP_NUM_ADD, "0", "12.34", 1, 50, 0, 0, false, false, true},
        {true, false, QOP_NUM_ADD, "99.99", "0.01", 1, 50, 0, 0, false, false, true},
        // Sums that grow past what the short sum takes part way: more digits, then the top
        // of the range.
        {false, false, QOP_NUM_ADD, "9999999999.99", "0.01", 1, 50},
        {true, false, QOP_NUM_ADD, "9E125", "2E125", 1, 50},
        {false, false, QOP_NUM_ADD, "12.34", "12.34", 1, 50, 0, 0, false, false, false, true},
        {true, false, QOP_NUM_ADD, "12.34", "12.34", 1, 50, 0, 0, false, false, false, true},
        // Sums kept in a register through the run: long runs (a last digit 0 now and then,
        // halves every other round, new exponents, the short range left part way and then
        // kept again), k first, a negative k, and stops after the sum before the words it
        // pushes are written over: a line there, the counter overflowing into a handler that
        // leaves the stack below it as it finds it, an interrupt.
        {false, false, QOP_NUM_ADD, "0", "12.34", 1, 3000},
        {true, false, QOP_NUM_ADD, "0", "0.5", 1, 1000, 0, 0, false, false, false, false, true},
        {false, false, QOP_NUM_ADD, "0.99", "0.01", 1, 20000, 0, 0, false, false, false, false, true},
        {true, false, QOP_NUM_ADD, "999999999999.5", "0.25", 1, 300},
        {false, false, QOP_NUM_ADD, "9999999999.99", "0.01", 1, 300, 0, 0, false, true},
        {false, false, QOP_NUM_ADD, "5", "-0.01", 1, 300},
        {false, false, QOP_NUM_ADD, "0", "12.34", 1, 200, 0, 0, true, false, false, false, false, true},
        {true, false, QOP_NUM_ADD, "0", "12.34", 1, 200, 0, 0, true, false, false, false, true, true},
        {false, false, QOP_NUM_ADD, "7", "12.34", INT32_MAX - 300, INT32_MAX, 0, 0, false, false, false, false, false,
         false, true},
        {true, false, QOP_NUM_ADD, "7", "12.34", INT32_MAX - 300, INT32_MAX, 0, 0, false, false, false, false, true,
         false, true},
        {false, false, QOP_NUM_ADD, "7", "12.34", INT32_MAX - 300, INT32_MAX, 0, 0, false, false, false, false, true,
         true, true},
        {true, false, QOP_NUM_ADD, "0", "12.34", 1, 200, 0, 0, true},
        {true, false, QOP_NUM_ADD, "7", "12.34", INT32_MAX - 300, INT32_MAX, 0, 0, false, false, false, false, false,
         false, true, true},
        {false, false, QOP_NUM_ADD, "7", "12.34", INT32_MAX - 300, INT32_MAX, 0, 0, false, false, false, false, true,
         false, true, true},
        {false, true, QOP_NUM_ADD, "7", "12.34", 1, 50, 0, 0, false, false, true, false, false, false, false, false, true},
        {true, true, QOP_NUM_ADD, "7", "12.34", 1, 50, 0, 0, false, false, true, false, true, false, false, false, true},
    };
    n = 0;
    for (const NumberCase &c : number_cases) {
        Assembler a;
        const uint32_t s_at = 64, i_at = 48;
        const uint32_t s_value = a.constant_bytes(number_bytes(c.s));
        const uint32_t i_first = c.constant_last ? a.constant(c.i) : 0, bound = c.constant_last ? a.constant(c.bound) : 0;
        const uint32_t k = a.constant_bytes(number_bytes(c.k));
        // Room below the frame for a block and its handler as well.
        const uint32_t stack = c.handled ? 2 * kStack : kStack;
        a.enter(kLocals, stack);
        a.op(QOP_LOAD).u8(Assembler::CONSTANT_MODE).u16(c.constant_last ? i_first : a.constant(c.i));
        a.op(QOP_STORE).u8(106).u8(i_at + 4);
        a.push_word(0).op(QOP_STORE).u8(106).u8(i_at);
        a.push_word(c.s_constraint).op(QOP_INIT_NUMBER).u8(106).u8(s_at);
        a.op(QOP_ADDRESS).u8(Assembler::CONSTANT_MODE).u16(s_value).op(QOP_STORE_NUMBER).u8(106).u8(s_at);
        if (c.s_nulled) {
            const uint32_t null = a.constant_bytes(number_bytes(nullptr));
            a.op(QOP_ADDRESS).u8(Assembler::CONSTANT_MODE).u16(null).op(QOP_STORE_NUMBER).u8(106).u8(s_at);
        }
        if (c.handled)
            a.op(QOP_ENTER_BLOCK).u16(0).push_word(QRO_EXCEPTION_OTHERS).op(QOP_ADD_HANDLER).rel16("H");
        a.push_word(32).op(QOP_RESERVE).push_word(c.stack_constraint).op(QOP_INIT_NUMBER).u8(0x68).u8(4);
        for (int line = 0; line < 3; ++line)
            a.line(1 + line);
        a.label("loop");
        if (c.hooked && !c.line_after)
            a.line(2);
        if (c.through_pair)
            a.op(QOP_SLOT_NUMBER).u8(106).u8(s_at);
        const uint32_t k_at = c.k_past ? k + static_cast<uint32_t>(number_bytes(c.k).size()) - 2 : k;
        const auto k_operand = [&] {
            if (c.constant8)
                a.op(QOP_ADDRESS).u8(0x60 | 0x08 | 6).u8(static_cast<uint8_t>(k_at));
            else
                a.op(QOP_ADDRESS).u8(Assembler::CONSTANT_MODE).u16(k_at);
        };
        if (c.k_first)
            k_operand();
        a.op(QOP_STORAGE_NUMBER).u8(106).u8(s_at);
        if (!c.k_first)
            k_operand();
        a.op(c.op);
        if (c.through_pair)
            a.op(QOP_DROP).op(QOP_DROP);
        else
            a.op(QOP_STORAGE_NUMBER).u8(0x68).u8(0).op(QOP_STORE_NUMBER).u8(106).u8(s_at);
        if (c.line_after)
            a.line(2);
        if (c.add_after) {
            const uint8_t x = 40;
            a.op(QOP_LOAD_WORD).u8(106).u8(x + 4).op(QOP_LOAD_SHALF).u8(106).u8(x);
            a.op(QOP_LOAD_SHALF).u8(1).op(QOP_ADD_L).u8(0);
            a.op(QOP_STORE).u8(106).u8(x).op(QOP_STORE).u8(106).u8(x + 4);
        }
        a.op(QOP_INC_L).u8(106).u8(i_at);
        a.op(QOP_LOAD).u8(106).u8(i_at + 4).op(QOP_PUSH_ZERO);
        a.op(QOP_LOAD).u8(Assembler::CONSTANT_MODE).u16(c.constant_last ? bound : a.constant(c.bound));
        a.op(QOP_PUSH_ZERO).op(QOP_INT_CMP);
        a.op(QOP_JUMP_STRICT16 + 6).rel16("loop");  // while i <= bound
        for (int pad = 0; pad < 16; ++pad)
            a.op(QOP_NOP);
        if (c.handled)
            a.op(QOP_LEAVE_BLOCKS).rel16("R").u8(1).label("H").op(QOP_LEAVE_BLOCKS).rel16("R").u8(1).label("R");
        a.op(QOP_TO_HOST);
        const std::vector<uint8_t> code = a.finish();
        const Outcome fast = run(code, a.constants, false, {s_at}, kLocals, c.hooked, c.constant_last, {}, stack);
        const Outcome general = run(code, a.constants, true, {s_at}, kLocals, c.hooked, c.constant_last, {}, stack);
        EXPECT_TRUE(fast == general) << "NUMBER case " << n << ": state " << fast.state << "/" << general.state
                                     << ", exception " << fast.exception << "/" << general.exception << ", ip "
                                     << fast.ip << "/" << general.ip;
        EXPECT_EQ(general.state != PEI_FINISHED || general.check != 0, c.raises)
            << "NUMBER case " << n << ": state " << general.state << ", exception " << general.exception << ", check "
            << general.check;
        ++n;
    }
}

// A bound compare whose pushes the sum after it writes over, in a loop that also goes back
// to its head between the two (while i < bound, before i is counted) and counts j at its
// head: the run stops at the head's count, at the sum or at neither, each after rounds that
// went back with the compare's pushes not yet written over, and must leave them where the
// instructions leave them. Each case runs twice: as it is, the overflow ending the run, and
// in a block whose handler takes the overflow, with words kept on the stack between the
// block and the loop's pushes, so that the frame and the words below it stay to be compared
// (the pushes a round wrote as it went back to the head among them).
TEST(FastPath, ACompareWrittenOverLaterStopsWhereTheInstructionsWould)
{
    struct Case {
        int32_t j, s, i, bound;
        bool hooked;
    };
    const Case cases[] = {
        {INT32_MAX - 3, 0, 0, 10, false},   // j overflows while the rounds go back early
        {INT32_MAX - 3, 0, 0, 10, true},
        {INT32_MAX - 30, 0, 0, 10, false},  // j overflows in rounds that sum
        {0, INT32_MAX - 2, 0, 5, false},    // the sum overflows after rounds that went back
        {0, INT32_MAX - 2, 7, 5, false},    // no round goes back early
    };
    int n = 0;
    for (const bool handled : {false, true})
    for (const Case &c : cases) {
        Assembler a;
        const uint32_t s_at = 40, i_at = 48, bound_at = 56, j_at = 64;
        a.enter(kLocals, 2 * kStack);
        set_pair(a, s_at, c.s, false);
        set_pair(a, i_at, c.i, false);
        set_pair(a, bound_at, c.bound, false);
        set_pair(a, j_at, c.j, false);
        if (handled) {
            a.op(QOP_ENTER_BLOCK).u16(0).push_word(QRO_EXCEPTION_OTHERS).op(QOP_ADD_HANDLER).rel16("H");
            for (int k = 0; k < 8; ++k)
                a.push_word(0x5A5A5A5A + k);
        }
        a.line(1);
        a.label("loop");
        a.op(QOP_INC_L).u8(106).u8(j_at);
        a.op(QOP_LOAD_WORD).u8(106).u8(i_at + 4).op(QOP_LOAD_SHALF).u8(106).u8(i_at);
        a.op(QOP_LOAD_WORD).u8(106).u8(bound_at + 4).op(QOP_CMP_L).u8(106).u8(bound_at);
        a.op(QOP_INC_L).u8(106).u8(i_at);
        a.op(QOP_JUMP_STRICT16 + 4).rel16("loop");  // i < bound, as it was before the count
        a.line(2);
        add_one(a, s_at);
        a.op(QOP_JUMP8).rel8("loop");
        if (handled)
            a.label("H").op(QOP_LEAVE_BLOCKS).rel16("R").u8(1).label("R");
        const Outcome general = run_both(a, c.hooked, n, 2 * kStack);
        // Every case ends in an overflow: the loop has no way out but the handler.
        if (handled)
            EXPECT_TRUE(general.state == PEI_FINISHED && general.exception == 0 && !general.frame_bytes.empty())
                << "case " << n;
        else
            EXPECT_TRUE(general.state != PEI_FINISHED || general.check != 0) << "case " << n;
        ++n;
    }
}

// NUMBER assignments in the two forms compiled code gives them (through the variable's
// slot pair, and through a slot on the stack stored into the variable), each statement run
// twice so that the second reads what the first stored: money, long values, constants by 8-
// and 16-bit offsets and the frame's slots as operands, and each thing that makes the
// statement go one instruction at a time (a constrained variable or stack slot, storage
// made at the first store, a NULL, a zero or infinite result, a variable or operand whose
// storage lies where the statement's pushes go, a constant cut short or with a damaged
// length, a stack slot that runs into the variable's slot, a frame whose block ends close
// past a slot or that has too little stack below it for the pushes).
TEST(FastPath, NumberAssignmentsAgreeWithTheGeneralPath)
{
    const auto number = number_bytes;
    enum Operand { S, OTHER, CONSTANT16, CONSTANT8 };
    struct Case {
        bool through_pair;
        Operand x, y;
        uint8_t op;
        const char *s, *other, *constant;
        int32_t s_constraint = 0, stack_constraint = 0;
        // The slot (B+32 or B+64) whose storage word points below the stack's top, or 0.
        uint32_t storage_in_stack = 0;
        // Where s lies; the frame's sizes; the bytes reserved for the stack slot; the bytes
        // of the constant kept at the end of the constant area (0: all); a damaged length
        // byte for the constant, its digits all 50 (0: none).
        uint8_t s_at = 32;
        uint32_t locals = kLocals, stack = kStack, reserve = 32, cut = 0;
        uint8_t damaged = 0;
        // How many times the statement runs; words pushed before it.
        int times = 2, pushed = 0;
    };
    const int32_t money = numdate::evn_constraint(6, 2);
    const Case cases[] = {
        {false, S, CONSTANT16, QOP_NUM_ADD, "740400.5", "1", "12.34"},
        {true, CONSTANT8, S, QOP_NUM_ADD, "740400.5", "1", "12.34"},
        {false, OTHER, S, QOP_NUM_SUB, "-0.01", "19.99", "3"},
        {true, S, OTHER, QOP_NUM_SUB, "-0.01", "19.99", "3"},
        {true, CONSTANT8, CONSTANT16, QOP_NUM_MUL, "1", "2", "-99.95"},
        {false, S, S, QOP_NUM_MUL, "1.5", "2", "3"},
        {false, S, CONSTANT16, QOP_NUM_ADD, "123456789012345.678", "1", "0.001"},
        {true, S, CONSTANT16, QOP_NUM_ADD, "-98765432109876543210.123456789", "1", "0.001"},
        {false, S, CONSTANT16, QOP_NUM_ADD, "1234.5", "1", "12.34", money},
        {true, S, CONSTANT16, QOP_NUM_ADD, "1234.5", "1", "12.34", money},
        {true, S, CONSTANT16, QOP_NUM_ADD, "1234.5", "1", "12.34", -1},
        {false, S, CONSTANT16, QOP_NUM_ADD, "1234.5", "1", "12.34", 0, -1},
        {false, S, CONSTANT16, QOP_NUM_ADD, "1234.5", "1", "12.34", 0, money},
        {false, S, CONSTANT16, QOP_NUM_ADD, "1", "1", nullptr},
        {true, CONSTANT8, S, QOP_NUM_ADD, "1", "1", nullptr},
        {false, S, S, QOP_NUM_SUB, "12.34", "1", "1"},
        {true, S, S, QOP_NUM_SUB, "12.34", "1", "1"},
        {true, S, CONSTANT16, QOP_NUM_MUL, "9E125", "1", "9E125"},
        {false, S, CONSTANT16, QOP_NUM_ADD, "12.34", "1", "0.66", 0, 0, 32},
        {true, S, CONSTANT16, QOP_NUM_ADD, "12.34", "1", "0.66", 0, 0, 32},
        {true, CONSTANT16, S, QOP_NUM_ADD, "12.34", "1", "0.66", 0, 0, 32},
        // An operand's storage elsewhere, below the stack's top.
        {false, OTHER, CONSTANT8, QOP_NUM_ADD, "12.34", "19.99", "0.66", 0, 0, 64},
        {true, CONSTANT16, OTHER, QOP_NUM_SUB, "12.34", "19.99", "0.66", 0, 0, 64},
        // The constant cut short at the end of the constant area: its length byte missing, or
        // its digits.
        {false, S, CONSTANT16, QOP_NUM_ADD, "12.34", "1", "12.34", 0, 0, 0, 32, kLocals, kStack, 32, 2},
        {true, CONSTANT8, S, QOP_NUM_ADD, "12.34", "1", "12.34", 0, 0, 0, 32, kLocals, kStack, 32, 4},
        // The stack slot the sum goes to runs into s's slot, which lies over the frame's
        // record: the sum written there changes the words the store reads next (once: a
        // second statement would store through them).
        {false, S, CONSTANT16, QOP_NUM_ADD, "123456789012345.678", "1", "0.001", 0, 0, 0, 0, kLocals, kStack, 16, 0, 0, 1},
        // A frame in a heap block of its own that ends 270 bytes past the frame: s's storage
        // near its end, the sum too long for it.
        {false, S, CONSTANT16, QOP_NUM_ADD, "1", "1", "1234567890123456789.0123456789012345678", 0, 0, 0, 248, 270, 20000},
        {true, S, CONSTANT16, QOP_NUM_ADD, "1", "1", "1234567890123456789.0123456789012345678", 0, 0, 0, 248, 270, 20000},
        // A frame at the start of its block with a few bytes of stack below it: no room for
        // the statement's pushes.
        {true, S, CONSTANT16, QOP_NUM_ADD, "1", "1", "12.34", 0, 0, 0, 32, kLocals, 24, 32, 0, 0, 2, 3},
        {false, S, CONSTANT16, QOP_NUM_ADD, "1", "1", "12.34", 0, 0, 0, 32, kLocals, 38},
        // A constant whose length byte asks for more than 21 bytes.
        {false, S, CONSTANT16, QOP_NUM_ADD, "1", "1", "1", 0, 0, 0, 32, kLocals, kStack, 32, 0, 22},
        {true, CONSTANT8, S, QOP_NUM_MUL, "1", "1", "1", 0, 0, 0, 32, kLocals, kStack, 32, 0, 25},
    };
    int n = 0;
    for (const Case &c : cases) {
        Assembler a;
        const uint32_t s_value = a.constant_bytes(number(c.s)), other_value = a.constant_bytes(number(c.other));
        std::vector<uint8_t> constant_value = number(c.constant);
        if (c.cut)
            constant_value.resize(c.cut);
        if (c.damaged) {
            constant_value.assign(3u + c.damaged, 50);
            constant_value[0] = constant_value[1] = 0;
            constant_value[2] = c.damaged;
        }
        const uint32_t constant = a.constant_bytes(constant_value);
        a.enter(c.locals, c.stack);
        a.push_word(c.s_constraint).op(QOP_INIT_NUMBER).u8(106).u8(c.s_at);
        a.op(QOP_ADDRESS).u8(Assembler::CONSTANT_MODE).u16(s_value).op(QOP_STORE_NUMBER).u8(106).u8(c.s_at);
        a.push_word(0).op(QOP_INIT_NUMBER).u8(106).u8(64);
        a.op(QOP_ADDRESS).u8(Assembler::CONSTANT_MODE).u16(other_value).op(QOP_STORE_NUMBER).u8(106).u8(64);
        if (!c.through_pair)
            a.push_word(c.reserve).op(QOP_RESERVE).push_word(c.stack_constraint).op(QOP_INIT_NUMBER).u8(0x68).u8(4);
        if (c.storage_in_stack) {
            // The slot's storage word set to a place 12 bytes below the stack's top.
            a.op(QOP_PUSH_ZERO).op(QOP_PUSH_ZERO).op(QOP_PUSH_ZERO).op(QOP_PUSH_ZERO);
            a.op(QOP_ADDRESS).u8(0x60 | 0x08 | 0).u8(4).op(QOP_STORE_WORD).u8(106).u8(c.storage_in_stack + 4);
            a.op(QOP_DROP).op(QOP_DROP).op(QOP_DROP).op(QOP_DROP);
        }
        for (int k = 0; k < c.pushed; ++k)
            a.op(QOP_PUSH_ZERO);
        const auto operand = [&](Operand o) {
            if (o == S)
                a.op(QOP_STORAGE_NUMBER).u8(106).u8(c.s_at);
            else if (o == OTHER)
                a.op(QOP_STORAGE_TEXT).u8(106).u8(64);
            else if (o == CONSTANT8 && constant < 256)
                a.op(QOP_ADDRESS).u8(0x60 | 0x08 | 6).u8(static_cast<uint8_t>(constant));
            else
                a.op(QOP_ADDRESS).u8(Assembler::CONSTANT_MODE).u16(constant);
        };
        for (int time = 0; time < c.times; ++time) {
            if (c.through_pair)
                a.op(QOP_SLOT_NUMBER).u8(106).u8(c.s_at);
            operand(c.x);
            operand(c.y);
            a.op(c.op);
            if (c.through_pair)
                a.op(QOP_DROP).op(QOP_DROP);
            else
                a.op(QOP_STORAGE_NUMBER).u8(0x68).u8(0).op(QOP_STORE_NUMBER).u8(106).u8(c.s_at);
        }
        // Room after the statements, so that the second too lies inside the code the path
        // does statements in.
        for (int k = 0; k < 16; ++k)
            a.op(QOP_NOP);
        a.op(QOP_TO_HOST);
        const std::vector<uint8_t> code = a.finish();
        const std::vector<uint32_t> slots = {c.s_at, 64};
        const Outcome fast = run(code, a.constants, false, slots), general = run(code, a.constants, true, slots);
        EXPECT_TRUE(fast == general) << "case " << n << ": state " << fast.state << "/" << general.state
                                     << ", exception " << fast.exception << "/" << general.exception << ", check "
                                     << fast.check << "/" << general.check;
        ++n;
    }
}

// A value stored into a slot whose storage word was set to a place inside the value's own
// storage: four bytes in, the bytes move as through a buffer of their own; two bytes in, the
// new storage's indicator overwrites the value's length byte before the value is copied.
// Both paths must leave the same bytes.
TEST(FastPath, AValueStoredOverItselfMovesAsTheGeneralPathMovesIt)
{
    std::vector<uint8_t> value(3 + 21, 0);
    numdate::evnchn("-1234567.891", value.data() + 2, 22);
    value.resize(3u + value[2]);
    for (uint8_t shift : {4, 2}) {
        Assembler a;
        const uint32_t at = a.constant_bytes(value);
        a.enter(kLocals, kStack);
        for (uint32_t slot : {32u, 64u}) {
            a.push_word(0).op(QOP_INIT_NUMBER).u8(106).u8(slot);
            a.op(QOP_ADDRESS).u8(Assembler::CONSTANT_MODE).u16(at).op(QOP_STORE_NUMBER).u8(106).u8(slot);
        }
        a.op(QOP_ADDRESS).u8(106).u8(32 + 8 + shift).op(QOP_STORE_WORD).u8(106).u8(64 + 4);
        a.op(QOP_STORAGE_NUMBER).u8(106).u8(32).op(QOP_STORE_NUMBER).u8(106).u8(64);
        a.op(QOP_TO_HOST);
        const std::vector<uint8_t> code = a.finish();
        const Outcome fast = run(code, a.constants, false, {32, 64}), general = run(code, a.constants, true, {32, 64});
        ASSERT_EQ(general.state, PEI_FINISHED);
        EXPECT_TRUE(fast == general) << "shift " << int(shift) << ": state " << fast.state << "/" << general.state
                                     << ", check " << fast.check << "/" << general.check;
    }
}

// A formula's read of a NUMBER field through the host's kept reader, the statement the path
// does at once (ADDRESS 106 x, ZERO, LOAD_SHALF literal, ZERO, the read's call, three DROPs),
// against the general path: a value, NULL, a value the reader gives in no packed form and a
// bind number it has no reader for (both read the entry's way), readers that read and cannot
// store and readers the host turned away (read the entry's way too), bind numbers at the
// edges of a literal, a DROP whose STORE comes with it, PUSH_ZERO for ZERO, the statement at
// the end of the code, and stacks with no room for its pushes. The frame, its stack, the
// scratch words (the literal's), the registers and the state must agree.
namespace {
// Bind numbers 1..63 answer by their value's kind; 0 has no reader; 40..47 have readers that
// read and do not store; for 48..55 the host fills a reader in and turns it away.
std::vector<uint8_t> reader_value(int32_t n)
{
    if (n % 4 == 1)
        return number_bytes("1234.56");
    if (n % 4 == 2)
        return {0xFF, 0xFF, 0};
    if (n % 4 == 3) {
        std::vector<uint8_t> v = number_bytes("12.75");
        v.push_back(1);  // a trailing zero digit byte: not the packed form
        ++v[2];
        return v;
    }
    return number_bytes("-0.5");
}
}  // namespace

TEST(FastPath, FieldReadsAgreeWithTheGeneralPath)
{
    struct Case {
        int32_t number;
        bool store_after = false, push_zero = false, at_end = false;
        uint32_t stack = kStack;
        int pushed = 0;
    };
    const Case cases[] = {
        {1}, {2}, {3}, {4}, {0}, {63}, {61, false, true}, {62, true}, {5, false, false, true},
        {1, false, false, false, 24, 0}, {1, false, false, false, 24, 2}, {1, false, false, false, 24, 3},
        {1, false, false, false, 20, 0}, {2, false, false, false, 36, 1}, {41}, {42}, {44}, {49},
    };
    const auto host = [](TestHost &h) {
        h.ops.number_reader = [](runtime_session *, void *, int32_t n, qro_number_reader *r) -> int32_t {
            static uint32_t generation = 1;
            r->generation = &generation;
            r->generation_value = generation;
            if (n == 0)
                return 1;
            r->handle = reinterpret_cast<void *>(static_cast<uintptr_t>(n));
            r->read = [](const void *handle, uint8_t *value, bool *null) -> int32_t {
                const std::vector<uint8_t> v = reader_value(static_cast<int32_t>(reinterpret_cast<uintptr_t>(handle)));
                *null = v[0] == 0xFF;
                if (!*null)
                    std::memcpy(value, v.data() + 2, v.size() - 2);
                return 0;
            };
            if (n >= 40 && n <= 47)
                return 0;
            r->store = [](const void *handle, uint8_t *room) -> int32_t {
                const std::vector<uint8_t> v = reader_value(static_cast<int32_t>(reinterpret_cast<uintptr_t>(handle)));
                if (v[0] == 0xFF) {
                    room[0] = room[1] = 0xFF;
                    return 0;
                }
                if (!numdate::packed_form(v.data() + 2))
                    return 1;
                std::memcpy(room, v.data(), v.size());
                return 0;
            };
            return n >= 48 && n <= 55;
        };
    };
    int n = 0;
    for (const Case &c : cases) {
        Assembler a;
        a.enter(kLocals, c.stack);
        for (int k = 0; k < c.pushed; ++k)
            a.op(QOP_PUSH_ZERO);
        for (int time = 0; time < 2; ++time) {
            const uint8_t storage = static_cast<uint8_t>(40 + 24 * time);
            a.op(QOP_ADDRESS).u8(106).u8(storage).op(c.push_zero ? QOP_PUSH_ZERO : QOP_ZERO);
            a.op(QOP_LOAD_SHALF).u8(static_cast<uint8_t>(c.number)).op(QOP_ZERO);
            a.op(QOP_CALL_BUILTIN_SHORT).u8(static_cast<uint8_t>(-QRO_BUILTIN_READ_NUMBER));
            a.op(QOP_DROP).op(QOP_DROP).op(QOP_DROP);
            if (c.store_after)
                a.op(QOP_STORE).u8(106).u8(32);
            else
                a.op(QOP_DROP);
        }
        if (!c.at_end)
            for (int k = 0; k < 16; ++k)
                a.op(QOP_NOP);
        // No literal after the reads, whose own stays in the scratch words.
        a.op(QOP_PUSH_ZERO).op(QOP_TO_HOST);
        const std::vector<uint8_t> code = a.finish();
        const Outcome fast = run(code, a.constants, false, {}, kLocals, false, false, host),
                      general = run(code, a.constants, true, {}, kLocals, false, false, host);
        EXPECT_TRUE(fast == general) << "case " << n << ": state " << fast.state << "/" << general.state
                                     << ", exception " << fast.exception << "/" << general.exception << ", check "
                                     << fast.check << "/" << general.check;
        ++n;
    }
}

// One record run again and again, as a report's formula runs once per record, on both paths:
// a unit that raises a word of its constants (kept in memory of their own, which no window
// holds) and one that ends clean, taken turn about and re-armed in place; an entry whose
// frame is too large; a run that starts with the interrupt word set; the raising unit's
// constants built again elsewhere, and a unit loaded after it. Each run must end alike.
TEST(FastPath, RunsOfOneRecordAgreeWithTheGeneralPath)
{
    const auto runs = [](bool general_only) {
        std::vector<std::string> seen;
        RuntimeSession rs(PSI_VERSION_DEFAULT, nullptr, [](TestHost &h) {
            h.on_interrupt = [](runtime_session *s) {
                auto *t = static_cast<TestHost *>(s->host);
                t->messages.push_back({0, 0, 0, "interrupt"});
                t->interrupt_flag = 0;
            };
        });
        qrt_state(rs.s)->general_path_only = general_only;
        Assembler raises;
        raises.enter().line(1).push_word(1000001).op(QOP_RAISE);
        std::vector<uint8_t> raised = raises.constants;
        library_unit *r = rs.unit("R", raises.finish(), {0}, raised);
        std::vector<uint8_t> apart = raised, again = raised;
        const auto constants_at = [&](std::vector<uint8_t> &bytes) {
            qro_guarded(rs.s, 0, [&] {
                part_init_flat(rs.s, &r->constants, bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
                return 0;
            });
        };
        constants_at(apart);
        Assembler clean;
        clean.enter().line(2).push_word(7).op(QOP_DROP).op(QOP_RETURN).u8(0);
        library_unit *c = rs.unit("C", clean.finish());
        Assembler big;
        big.enter(1u << 24, 256).op(QOP_RETURN).u8(0);
        library_unit *too_large = rs.unit("B", big.finish());
        execution_record *er = peiacs(rs.s);
        const auto run = [&](library_unit *u, const char *step) {
            if (peiire(rs.s, er, u, 0) != 0) {
                EXPECT_EQ(peiics(rs.s, er, u, 0), 0) << step;
            }
            rs.host.messages.clear();
            const int32_t state = peirrc(rs.s, er);
            std::string o = std::string(step) + ": " + std::to_string(state) + " " +
                            std::to_string(peigex(rs.s, er)) + " " + std::to_string(rs.s->check) + " " +
                            std::to_string(er->ip) + " " + std::to_string(er->sp) + " " +
                            std::to_string(er->frame) + " " + std::to_string(er->report->call_line);
            for (const HostMessage &m : rs.host.messages)
                o += " [" + std::to_string(m.number) + " " + m.text + "]";
            seen.push_back(o);
        };
        run(r, "raises");
        run(r, "raises again");
        run(c, "clean after a raise");
        run(c, "clean again");
        for (int n = 0; n < 3; ++n) {
            run(r, "turn about, raises");
            run(c, "turn about, clean");
        }
        run(too_large, "frame too large");
        run(c, "clean after a frame refused");
        rs.host.interrupt_flag = 1;
        run(r, "interrupted");
        again[again.size() - 4] ^= 0x03;
        constants_at(again);
        run(r, "other constants");
        run(c, "clean after other constants");
        run(r, "other constants again");
        Assembler later;
        later.enter().line(3).push_word(2000002).op(QOP_RAISE);
        std::vector<uint8_t> later_constants = later.constants;
        library_unit *l = rs.unit("L", later.finish(), {0}, later_constants);
        run(l, "a unit loaded later");
        run(r, "the first unit after it");
        peidcs(rs.s, er);
        return seen;
    };
    const std::vector<std::string> fast = runs(false), general = runs(true);
    ASSERT_EQ(fast.size(), general.size());
    for (size_t n = 0; n < fast.size(); ++n)
        EXPECT_EQ(fast[n], general[n]);
    // The runs did what they were built to do.
    EXPECT_NE(fast[0].find(": 3 1000001 0"), std::string::npos) << fast[0];
    EXPECT_NE(fast[2].find(": 0 0 0"), std::string::npos) << fast[2];
    EXPECT_NE(fast[10].find(" 6500 "), std::string::npos) << fast[10];
    EXPECT_NE(fast[12].find("interrupt"), std::string::npos) << fast[12];
    EXPECT_EQ(fast[13].find(": 3 1000001 0"), std::string::npos) << fast[13];
    EXPECT_NE(fast[16].find(": 3 2000002 0"), std::string::npos) << fast[16];
}

// A sum assigned through the stack's slot (STORAGE_NUMBER 0x68 0, STORE_NUMBER) at the very
// end of a unit's code, the STORE_NUMBER's 16-bit operand cut short by the code's end, the
// code in a block of exactly its own size: the path reads no byte past the code and the run
// ends where the general path's does, in its check of the code's end.
TEST(FastPath, AnAssignmentCutShortByTheCodesEndReadsNoFurther)
{
    const auto outcome = [](bool general_only) {
        RuntimeSession rs;
        qrt_state(rs.s)->general_path_only = general_only;
        Assembler a;
        const uint32_t money = a.constant_bytes(number_bytes("12.34"));
        a.enter(kLocals, kStack);
        a.op(QOP_PUSH_ZERO).op(QOP_INIT_NUMBER).u8(106).u8(40);
        a.op(QOP_ADDRESS).u8(Assembler::CONSTANT_MODE).u16(money).op(QOP_STORE_NUMBER).u8(106).u8(40);
        a.push_word(32).op(QOP_RESERVE).op(QOP_PUSH_ZERO).op(QOP_INIT_NUMBER).u8(0x68).u8(4);
        a.op(QOP_STORAGE_NUMBER).u8(106).u8(40);
        a.op(QOP_ADDRESS).u8(Assembler::CONSTANT_MODE).u16(money).op(QOP_NUM_ADD);
        a.op(QOP_STORAGE_NUMBER).u8(0x68).u8(0).op(QOP_STORE_NUMBER).u8(Assembler::CONSTANT_MODE).u8(0);
        std::vector<uint8_t> constants = a.constants;
        library_unit *u = rs.unit("T", a.finish(), {0}, constants);
        // The unit's code again in a block of its own length, which the sanitizer bounds.
        std::vector<uint8_t> exact(u->code.data, u->code.data + u->code.length);
        qro_guarded(rs.s, 0, [&] {
            part_init_flat(rs.s, &u->code, exact.data(), static_cast<uint32_t>(exact.size()), 0);
            return 0;
        });
        execution_record *er = peiacs(rs.s);
        if (peiire(rs.s, er, u, 0) != 0) {
            EXPECT_EQ(peiics(rs.s, er, u, 0), 0);
        }
        const int32_t state = peirrc(rs.s, er);
        const std::string o = std::to_string(state) + " " + std::to_string(rs.s->check);
        peidcs(rs.s, er);
        return o;
    };
    const std::string fast = outcome(false), general = outcome(true);
    EXPECT_EQ(fast, general);
    EXPECT_NE(general.find(" " + std::to_string(QRT_CHECK_CODE_END)), std::string::npos) << general;
}

// A value's indicator tested against a zero pair and the 16-bit jump on it, as NVL tests its
// first argument, done by the path at once: for indicators zero, NULL, positive and the
// smallest halfword, under every 16-bit jump, with the stack's room for the four pushes and
// without it (the instructions then go one by one).
TEST(FastPath, IndicatorTestsAgreeWithTheGeneralPath)
{
    const int32_t indicators[] = {0, -1, 5, 0x18000};
    std::vector<uint8_t> jumps;
    for (int op = QOP_JUMP_COND16; op <= 238; ++op)
        jumps.push_back(static_cast<uint8_t>(op));
    for (int op = QOP_JUMP_STRICT16; op <= 255; ++op)
        jumps.push_back(static_cast<uint8_t>(op));
    int taken = 0, cases = 0;
    for (const int32_t indicator : indicators)
        for (const uint8_t jump : jumps)
            for (const int pushed : {0, 13, 16}) {
                Assembler a;
                a.enter(kLocals, kStack);
                a.push_word(indicator).op(QOP_STORE).u8(106).u8(40);
                // Words pushed first take the stack's room down to the test's own pushes.
                for (int k = 0; k < pushed; ++k)
                    a.op(QOP_PUSH_MINUS_ONE);
                a.op(QOP_LOAD_SHALF).u8(106).u8(40).op(QOP_ZERO).op(QOP_ZERO).op(QOP_PUSH_ZERO).op(QOP_INT_CMP);
                a.op(jump).rel16("t");
                a.push_word(1).op(QOP_STORE).u8(106).u8(48).op(QOP_JUMP16).rel16("end");
                a.label("t").push_word(2).op(QOP_STORE).u8(106).u8(48);
                a.label("end");
                for (int k = 0; k < 16; ++k)
                    a.op(QOP_NOP);
                a.op(QOP_TO_HOST);
                const std::vector<uint8_t> code = a.finish();
                const Outcome fast = run(code, a.constants, false), general = run(code, a.constants, true);
                EXPECT_TRUE(fast == general) << "indicator " << indicator << ", jump " << int{jump} << ", pushed "
                                             << pushed << ": state " << fast.state << "/" << general.state
                                             << ", exception " << fast.exception << "/" << general.exception;
                ++cases;
                if (fast.state == PEI_FINISHED && fast.frame_bytes.size() > kStack + 48 &&
                    fast.frame_bytes[kStack + 48] == 2)
                    ++taken;
            }
    // Both ways out are common, or the cases test too little.
    EXPECT_GT(taken, cases / 8);
    EXPECT_LT(taken, cases - cases / 8);
}

// A sum, difference or product into a slot pair and then returned by its storage (DROP,
// STORE_NUMBER), as a formula returns its value, which the path stores at once from the
// bytes it wrote: pairs of a frame word's storage with no constraint (as compiled formulas
// push them), of a variable's slot, of a variable whose storage lies over the pair's own
// words on the stack (the result then goes over the storage word the DROP leaves on top),
// and of storage in the constant area; operands NULL, damaged, with a length byte past 21,
// large and small; targets a variable under each kind of constraint, the arguments, the
// frame and a stack slot.
TEST(FastPath, ResultsReturnedByTheirStorageAgreeWithTheGeneralPath)
{
    const char *const texts[] = {"1234.56", "-0.5", "99999999999999999999", "0", "12.75"};
    const int32_t constraints[] = {0, numdate::evn_constraint(6, 2), numdate::evn_constraint(3, 0), -1};
    const uint8_t operations[] = {QOP_NUM_ADD, QOP_NUM_SUB, QOP_NUM_MUL};
    struct Target {
        uint8_t mode, offset;
    };
    const Target targets[] = {{106, 32}, {97, 0}, {98, 0}, {0x68, 4}};
    int n = 0, cases = 0, counted = 0;
    for (const int32_t constraint : constraints)
        for (const Target &target : targets)
            for (int pair = 0; pair < 4; ++pair)
                for (int operands = 0; operands < 8; ++operands) {
                    Assembler a;
                    std::vector<uint32_t> values;
                    for (const char *t : texts)
                        values.push_back(a.constant_bytes(number_bytes(t)));
                    values.push_back(a.constant_bytes({0xFF, 0xFF, 0}));  // NULL
                    std::vector<uint8_t> damaged = number_bytes("12.75");
                    damaged.push_back(1);
                    ++damaged[2];
                    values.push_back(a.constant_bytes(damaged));
                    // A length byte past the longest value, its bytes there to be read.
                    std::vector<uint8_t> overlong = number_bytes("1234.56");
                    overlong[2] = 30;
                    overlong.resize(3 + 30, 7);
                    values.push_back(a.constant_bytes(overlong));
                    a.enter(kLocals, kStack);
                    for (uint32_t slot : {32u, 64u}) {
                        a.push_word(constraint).op(QOP_INIT_NUMBER).u8(106).u8(slot);
                        a.op(QOP_ADDRESS).u8(Assembler::CONSTANT_MODE).u16(values[(operands + slot) % 5]);
                        a.op(QOP_STORE_NUMBER).u8(106).u8(slot);
                    }
                    a.push_word(32).op(QOP_RESERVE).push_word(constraint).op(QOP_INIT_NUMBER).u8(0x68).u8(4);
                    if (pair == 0) {
                        a.op(QOP_ADDRESS).u8(106).u8(72).op(QOP_ZERO);
                    } else if (pair == 3) {
                        // Storage in the constant area, which no store may write.
                        a.op(QOP_ADDRESS).u8(Assembler::CONSTANT_MODE).u16(values[0]).op(QOP_ZERO);
                    } else {
                        if (pair == 2) {
                            // The variable's storage word set to where the pair's own storage
                            // word goes on the stack.
                            a.op(QOP_PUSH_ZERO).op(QOP_ADDRESS).u8(0x68).u8(0).op(QOP_STORE).u8(106).u8(64 + 4);
                            a.op(QOP_DROP);
                        }
                        a.op(QOP_SLOT_NUMBER).u8(106).u8(64);
                    }
                    a.op(QOP_ADDRESS).u8(Assembler::CONSTANT_MODE).u16(values[operands]);
                    a.op(QOP_STORAGE_NUMBER).u8(106).u8(32);
                    a.op(operations[n % 3]).op(QOP_DROP).op(QOP_STORE_NUMBER).u8(target.mode);
                    if (target.mode == 106 || target.mode == 0x68)
                        a.u8(target.offset);
                    for (int k = 0; k < 16; ++k)
                        a.op(QOP_NOP);
                    a.op(QOP_TO_HOST);
                    const std::vector<uint8_t> code = a.finish();
                    const Outcome fast = run(code, a.constants, false, {32, 64}),
                                  general = run(code, a.constants, true, {32, 64});
                    EXPECT_TRUE(fast == general)
                        << "constraint " << constraint << ", target " << int{target.mode} << ", pair " << pair
                        << ", operands " << operands << ": state " << fast.state << "/" << general.state
                        << ", exception " << fast.exception << "/" << general.exception << ", check "
                        << fast.check << "/" << general.check;
                    ++n;
                    // A result gone over its own storage word mostly leaves a wild reference
                    // on top: only the other pairs are counted.
                    if (pair < 2) {
                        ++counted;
                        if (fast.state == PEI_FINISHED && fast.check == 0)
                            ++cases;
                    }
                }
    // Many end clean, or the stores were never reached.
    EXPECT_GT(cases, counted / 3);
}

// Calls of leaf procedures, whose body the path does with the call: a function's argument
// and a literal summed into its result after a statement line (as compiled functions are),
// a procedure's sum of two arguments stored into its caller's frame through its static link
// (as nested procedures are), and both in one body; called three times round a loop, with
// arguments that make the sum overflow or are NULL (and a product after the call that
// overflows, reported at the caller's line), with the result stored where compiled code
// stores it or over the callee's own record (its line word, its return address or its
// static link), with frames that need a heap block of their own or cannot hold their
// record, and under a statement hook that is called at the callee's line and sets the
// interrupt word at every third. The callee's pushes and record, which lie past the caller's frame, are copied into
// the caller's locals after the loop, where the outcome sees them.
TEST(FastPath, LeafCallsAgreeWithTheGeneralPath)
{
    // kWordProcedure: the procedure's sum begins with LOAD_WORD, which loads as LOAD does.
    enum body { kFunction, kProcedure, kBoth, kWordProcedure };
    // The callee's frame: its record begins 16 bytes above the caller's frame's end (the
    // callee's stack), 128 bytes above the arguments the call pushes.
    static const uint32_t kFrames[][2] = {{36, 16}, {64, 20000}, {16, 16}};
    static const int32_t kArguments[] = {41, INT32_MAX, INT32_MIN, 1 << 30};
    // The result pair at its place, or with its value word over the callee's line word,
    // return address or static link.
    static const uint8_t kResults[] = {8, 128 + FRAME_LINE - 4, 128 + FRAME_RETURN - 4, 128 + FRAME_STATIC - 4};
    int finished = 0, cases = 0;
    for (const body kind0 : {kFunction, kProcedure, kBoth, kWordProcedure})
        for (const auto &f : kFrames)
            for (const int32_t argument : kArguments)
                for (const bool null : {false, true})
                    for (const uint8_t result : kResults)
                        for (const bool hooked : {false, true}) {
                            const body kind = kind0 == kWordProcedure ? kProcedure : kind0;
                            if (kind == kProcedure && result != kResults[0])
                                continue;
                            Assembler a;
                            a.enter(kLocals, kStack);
                            // x at B+32 (indicator) and B+36, a count at B+40 and B+44, a second
                            // word at B+48.
                            a.push_word(argument).op(QOP_STORE).u8(106).u8(36);
                            a.push_word(null ? -1 : 0).op(QOP_STORE).u8(106).u8(32);
                            a.push_word(3).op(QOP_STORE).u8(106).u8(44);
                            // A second word whose low half is 0 for the LOAD_WORD sum: read as an
                            // indicator it would say "not NULL".
                            a.push_word(kind0 == kWordProcedure ? 1 << 16 : 7).op(QOP_STORE).u8(106).u8(48);
                            a.label("loop").line(10);
                            if (kind == kProcedure) {
                                a.op(QOP_LOAD).u8(106).u8(36).op(QOP_LOAD).u8(106).u8(48);
                                a.op(QOP_CALL_LOCAL).u8(0).rel16("F");
                            } else {
                                a.op(QOP_ZERO).op(QOP_PUSH_MINUS_ONE);
                                a.op(QOP_LOAD_WORD).u8(106).u8(36).op(QOP_LOAD_SHALF).u8(106).u8(32);
                                a.op(QOP_CALL_LOCAL).u8(0).rel16("F");
                                a.op(QOP_DROP).op(QOP_DROP).op(QOP_STORE).u8(106).u8(32).op(QOP_STORE).u8(106).u8(36);
                            }
                            // Twice x, which overflows from 1 << 30 and reports the caller's line.
                            a.op(QOP_LOAD_WORD).u8(106).u8(36).op(QOP_LOAD_SHALF).u8(106).u8(32);
                            a.op(QOP_LOAD_SHALF).u8(2).op(QOP_MUL_W).u8(0).op(QOP_DROP).op(QOP_DROP);
                            a.op(QOP_DEC_L).u8(106).u8(40);
                            a.op(QOP_LOAD).u8(106).u8(44).op(QOP_PUSH_ZERO).push_int(0).op(QOP_INT_CMP);
                            a.op(QOP_JUMP_STRICT16 + 1).rel16("loop");  // while count > 0
                            // The callee's pushes and record past the frame, into the locals.
                            for (uint32_t k = 0; k < 11; ++k)
                                a.op(QOP_LOAD).u8(106).u8(kLocals + 4 * k).op(QOP_STORE).u8(106).u8(52 + 4 * k);
                            a.op(QOP_TO_HOST);
                            a.label("F").enter(f[0], f[1]);
                            if (kind != kProcedure) {
                                a.line(6);
                                a.op(QOP_LOAD_WORD).u8(105).u8(4).op(QOP_LOAD_SHALF).u8(97);
                                a.op(QOP_LOAD_SHALF).u8(1).op(QOP_ADD_W).u8(0);
                                a.op(QOP_STORE).u8(105).u8(result).op(QOP_STORE).u8(105).u8(result + 4);
                            }
                            if (kind != kFunction) {
                                a.op(kind0 == kWordProcedure ? QOP_LOAD_WORD : QOP_LOAD).u8(105).u8(4);
                                a.op(QOP_PUSH_ZERO).op(QOP_LOAD).u8(105).u8(0);
                                a.op(QOP_PUSH_ZERO).op(QOP_ADD).op(QOP_DROP);
                                a.op(QOP_STORE).u8(0x60 | 0x08 | 4).u8(0).u8(48);
                            }
                            a.op(QOP_RETURN).u8(kind == kProcedure ? 8 : 0);
                            const std::vector<uint8_t> code = a.finish();
                            const Outcome fast = run(code, a.constants, false, {}, kLocals, hooked),
                                          general = run(code, a.constants, true, {}, kLocals, hooked);
                            EXPECT_TRUE(fast == general)
                                << "body " << kind << ", frame " << f[0] << "/" << f[1] << ", argument " << argument
                                << (null ? " NULL" : "") << ", result at " << int{result}
                                << (hooked ? ", hooked" : "") << ": state " << fast.state << "/" << general.state
                                << ", exception " << fast.exception << "/" << general.exception;
                            ++cases;
                            finished += fast.state == PEI_FINISHED && fast.exception == 0;
                        }
    // Calls that finish and calls that raise or stop are both common.
    EXPECT_GT(finished, cases / 8);
    EXPECT_LT(finished, cases - cases / 8);
}

// Loops the path runs round at once whose body calls a leaf procedure: a function's
// s := f(s) as compiled code makes it (the call a step of the loop, its result stored) and a
// procedure's call with two words pushed that stores their sum through its static link into
// the caller's s. Against the general path at every way such a run can stop or the call can
// go another way: the end, a NULL argument, the callee's sum overflowing part way, the counter
// overflowing just after a call (into a handler, so that the frame stays to be compared), a
// statement hook at every line (which sets the interrupt word at every third), a callee
// whose stack is too small for its pushes (which then reach below its frame, into words set
// before), a frame of more than 64 bytes, a callee with no line, a result stored into a
// variable that was NULL, long runs. The words below the stack, the scratch words and the
// words under a small callee's pushes hold other values first, and the outcome holds the
// bytes past the caller's frame, where the callee's frame, record and pushes lie, and a host
// entry marked as never re-entering the run, called after the loop, keeps the record's line
// (the callee's LINE writes it, its return does not take it back) in its cell: a write the
// call leaves out shows.
TEST(FastPath, CallsInLoopsAgreeWithTheGeneralPath)
{
    struct Case {
        bool function, raises;
        int32_t s, i, bound;
        uint8_t op;
        int32_t literal = 1;
        uint32_t locals = 36, stack = 16;
        bool s_null = false, lined = true, hooked = false, swapped = false, elsewhere = false;
        bool line_after = false;  // the loop's line after the call, not before it
    };
    const Case cases[] = {
        {true, false, 0, 1, 50, QOP_ADD_W},
        {true, false, 0, 1, 3000, QOP_ADD_L, 7},
        {true, false, 100, 1, 50, QOP_SUB_W, 3},
        {true, false, 0, 1, 50, QOP_ADD_W, 1, 36, 16, true},
        {true, true, INT32_MAX - 10, 1, 50, QOP_ADD_W},
        {true, true, INT32_MIN + 20, 1, 50, QOP_SUB_W, 2},
        {true, true, 5, INT32_MAX - 5, INT32_MAX, QOP_ADD_W},
        {true, true, 5, INT32_MAX - 5, INT32_MAX, QOP_ADD_W, 1, 40, 4},
        {true, false, 0, 1, 50, QOP_ADD_W, 1, 40, 8},
        {true, false, 0, 1, 50, QOP_ADD_W, 1, 200, 64},
        {true, false, 0, 1, 50, QOP_ADD_W, 1, 36, 16, false, false},
        {true, false, 0, 1, 20, QOP_ADD_W, 1, 36, 16, false, true, true},
        {true, false, 3, 1, 50, QOP_ADD_W, 1, 36, 16, false, true, false, false, true},
        {true, false, 3, 1, 20, QOP_ADD_W, 1, 36, 16, false, false, true, false, false, true},
        {false, false, 0, 0, 50, QOP_ADD},
        {false, false, 0, 0, 3000, QOP_ADD},
        {false, false, 5000, 0, 50, QOP_SUB},
        {false, false, 5000, 0, 50, QOP_SUB, 1, 36, 16, false, true, false, true},
        {false, true, INT32_MAX - 100, 0, 50, QOP_ADD},
        {false, true, 7, INT32_MAX - 5, INT32_MAX, QOP_ADD},
        {false, true, 7, INT32_MAX - 5, INT32_MAX, QOP_ADD, 1, 40, 8},
        {false, false, 0, 0, 50, QOP_ADD, 1, 40, 4},
        {false, false, 0, 0, 50, QOP_ADD, 1, 200, 64, false, false},
        {false, false, 0, 0, 20, QOP_ADD, 1, 36, 16, false, true, true},
        {false, false, 3, 0, 20, QOP_ADD, 1, 36, 16, false, false, true, false, false, true},
    };
    // The caller's frame and the bytes past it, which hold the callee's frame; room below the
    // frame for the block and the pushes.
    constexpr uint32_t kSeen = kLocals + 320, kBelow = 2 * kStack;
    constexpr uint8_t kRaised = 76;  // the handler's mark
    // Called with the registers where the run keeps them, the entry sees the line the
    // callee's LINE left in the record (a return takes back only the register).
    static const qro_host_entry kNoteLine = [](void *call, qaddr args) {
        auto *er = static_cast<execution_record *>(call);
        qrm_put32(er, args, er->report->call_line);
    };
    const auto line_noted = [](TestHost &h) {
        h.ops.builtin = [](runtime_session *, void *, execution_record *, int32_t number) -> void * {
            return number == 0 ? const_cast<qro_host_entry *>(&kNoteLine) : nullptr;
        };
    };
    int n = 0;
    for (const Case &c : cases) {
        Assembler a;
        const uint32_t s_at = 40, i_at = 48, bound_at = 56, result_at = c.elsewhere ? 64 : s_at;
        a.enter(kLocals, kBelow);
        set_pair(a, s_at, c.s, c.s_null);
        set_pair(a, i_at, c.i, false);
        set_pair(a, bound_at, c.bound, false);
        set_pair(a, 64, 9, true);
        // The last words of the frame, where a callee's pushes below its frame go.
        for (uint32_t at = kLocals - 12; at < kLocals; at += 4)
            a.push_word(static_cast<int32_t>(0x11111111u * (at - kLocals + 13))).op(QOP_STORE).u8(106).u8(at);
        a.op(QOP_ENTER_BLOCK).u16(0).push_word(QRO_EXCEPTION_OTHERS).op(QOP_ADD_HANDLER).rel16("H");
        // Words below the stack and in the scratch words that the call's writes replace.
        for (int k = 0; k < 4; ++k)
            a.push_word(0x5A5A5A5A + k);
        for (int k = 0; k < 4; ++k)
            a.op(QOP_DROP);
        a.op(QOP_LOAD_SHALF).u8(5).op(QOP_DROP);
        // A hook sets the interrupt word at its third line: just before the loop, or at the
        // line after the loop's first call.
        for (int k = 0; k < (c.line_after ? 2 : 3); ++k)
            a.line(1 + k);
        a.label("loop");
        if (c.function) {
            for_head(a, i_at, bound_at);
            if (!c.line_after)
                a.line(10);
            a.op(QOP_ZERO).op(QOP_PUSH_MINUS_ONE);
            a.op(QOP_LOAD_WORD).u8(106).u8(s_at + 4).op(QOP_LOAD_SHALF).u8(106).u8(s_at);
            a.op(QOP_CALL_LOCAL).u8(0).rel16("F");
            a.op(QOP_DROP).op(QOP_DROP).op(QOP_STORE).u8(106).u8(result_at);
            a.op(QOP_STORE).u8(106).u8(result_at + 4);
            if (c.line_after)
                a.line(11);
            a.op(QOP_INC_L).u8(106).u8(i_at);
            a.op(QOP_JUMP8).rel8("loop");
        } else {
            // s := s op i through the procedure, then i counted, while i < bound.
            a.op(QOP_LOAD).u8(106).u8(s_at + 4).op(QOP_LOAD).u8(106).u8(i_at + 4);
            a.op(QOP_CALL_LOCAL).u8(0).rel16("F");
            if (c.line_after)
                a.line(11);
            a.op(QOP_INC_L).u8(106).u8(i_at);
            a.op(QOP_LOAD).u8(106).u8(i_at + 4).op(QOP_PUSH_ZERO);
            a.op(QOP_LOAD).u8(Assembler::CONSTANT_MODE).u16(a.constant(c.bound)).op(QOP_PUSH_ZERO).op(QOP_INT_CMP);
            a.op(QOP_JUMP_STRICT16 + 4).rel16("loop");
        }
        // A host entry that keeps the record's line where the loop left it, in its cell.
        a.label("out").push_word(0).op(QOP_CALL_BUILTIN).u16(1).op(QOP_DROP);
        for (int k = 0; k < 16; ++k)
            a.op(QOP_NOP);
        // The handler marks that it ran.
        a.op(QOP_LEAVE_BLOCKS).rel16("R").u8(1).label("H").push_word(1).op(QOP_STORE).u8(106).u8(kRaised);
        a.op(QOP_LEAVE_BLOCKS).rel16("R").u8(1).label("R");
        for (int k = 0; k < 16; ++k)
            a.op(QOP_NOP);
        a.op(QOP_TO_HOST);
        a.label("F").enter(c.locals, c.stack);
        if (c.lined)
            a.line(6);
        if (c.function) {
            a.op(QOP_LOAD_WORD).u8(105).u8(4).op(QOP_LOAD_SHALF).u8(97);
            a.op(QOP_LOAD_SHALF).u8(static_cast<uint8_t>(c.literal)).op(c.op).u8(0);
            a.op(QOP_STORE).u8(105).u8(8).op(QOP_STORE).u8(105).u8(12);
            a.op(QOP_RETURN).u8(0);
        } else {
            // a at I+4 (s), b at I+0 (i): a op b, or b op a.
            a.op(QOP_LOAD).u8(105).u8(c.swapped ? 0 : 4).op(QOP_PUSH_ZERO);
            a.op(QOP_LOAD).u8(105).u8(c.swapped ? 4 : 0).op(QOP_PUSH_ZERO);
            a.op(c.op).op(QOP_DROP).op(QOP_STORE).u8(0x60 | 0x08 | 4).u8(0).u8(s_at + 4);
            a.op(QOP_RETURN).u8(8);
        }
        const std::vector<uint8_t> code = a.finish();
        const Outcome fast = run(code, a.constants, false, {}, kSeen, c.hooked, false, line_noted, kBelow, kNoteLine);
        const Outcome general = run(code, a.constants, true, {}, kSeen, c.hooked, false, line_noted, kBelow, kNoteLine);
        EXPECT_TRUE(fast == general) << "case " << n << ": state " << fast.state << "/" << general.state
                                     << ", exception " << fast.exception << "/" << general.exception << ", ip "
                                     << fast.ip << "/" << general.ip;
        // A handler takes every exception: the frame stays, with the handler's mark where one
        // was raised.
        EXPECT_EQ(general.state, PEI_FINISHED) << "case " << n;
        EXPECT_EQ(general.exception, 0) << "case " << n;
        ASSERT_GE(general.frame_bytes.size(), kBelow + kRaised + 4) << "case " << n;
        EXPECT_EQ(general.frame_bytes[kBelow + kRaised], c.raises ? 1 : 0) << "case " << n;
        ++n;
    }
}

// A loop run again after a host entry has given the host a statement hook (a debugger's
// breakpoint set while the program runs): the hook is called at the loop's lines from
// then on, as on the general path.
TEST(FastPath, AHookGivenBetweenRunsOfALoopIsCalledAtItsLines)
{
    static TestHost *given_to = nullptr;
    static const qro_host_entry kGiveHook = [](void *, qaddr) {
        given_to->ops.statement_hook = [](runtime_session *, void *host, execution_record *) -> int32_t {
            static_cast<TestHost *>(host)->messages.push_back({0, 0, 0, "hooked"});
            return 0;
        };
    };
    const auto gives_hook = [](TestHost &h) {
        given_to = &h;
        h.ops.builtin = [](runtime_session *, void *, execution_record *, int32_t) -> void * {
            return const_cast<qro_host_entry *>(&kGiveHook);
        };
    };
    Assembler a;
    const uint32_t s_at = 40, i_at = 48, bound_at = 56, j_at = 64, j_bound_at = 72;
    a.enter(kLocals, kStack);
    set_pair(a, s_at, 0, false);
    set_pair(a, bound_at, 50, false);
    set_pair(a, j_at, 1, false);
    set_pair(a, j_bound_at, 3, false);
    // Three times round: the inner FOR loop of s := s + 1, then the entry that gives the hook.
    a.label("outer");
    a.op(QOP_LOAD_WORD).u8(106).u8(j_at + 4).op(QOP_LOAD_SHALF).u8(106).u8(j_at);
    a.op(QOP_LOAD_WORD).u8(106).u8(j_bound_at + 4).op(QOP_CMP_L).u8(106).u8(j_bound_at);
    a.op(QOP_JUMP_STRICT16 + 1).rel16("done");
    set_pair(a, i_at, 1, false);
    a.label("loop");
    for_head(a, i_at, bound_at);
    a.line(2);
    add_one(a, s_at);
    a.op(QOP_INC_L).u8(106).u8(i_at);
    a.op(QOP_JUMP8).rel8("loop");
    a.label("out").push_word(0).op(QOP_CALL_BUILTIN).u16(1).op(QOP_DROP);
    a.op(QOP_INC_L).u8(106).u8(j_at);
    a.op(QOP_JUMP16).rel16("outer");
    a.label("done");
    for (int k = 0; k < 16; ++k)
        a.op(QOP_NOP);
    a.op(QOP_TO_HOST);
    const std::vector<uint8_t> code = a.finish();
    const Outcome fast = run(code, a.constants, false, {}, kLocals, false, false, gives_hook);
    const Outcome general = run(code, a.constants, true, {}, kLocals, false, false, gives_hook);
    EXPECT_TRUE(fast == general) << "state " << fast.state << "/" << general.state << ", ip " << fast.ip << "/"
                                 << general.ip << ", messages " << fast.messages.size() << "/"
                                 << general.messages.size();
    // The two rounds after the first, each line of the loop's 50 rounds.
    EXPECT_EQ(std::count_if(general.messages.begin(), general.messages.end(),
                            [](const std::string &m) { return m.ends_with(" hooked"); }),
              100);
}
