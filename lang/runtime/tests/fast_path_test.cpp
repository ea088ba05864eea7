// The interpreter's fast path against its general path, bit for bit: random programs of the
// instructions the fast path does (and some it leaves to the general path), with operands
// inside and outside the frame and the constant area, small literals, NULLs, values at the
// edges of 32-bit overflow, statement lines, forward jumps and calls of a procedure, each run
// twice, once with the fast path and once on the general path alone. Completion state,
// exception, internal check, registers, the host's messages and the frame's bytes must all
// agree.
#include "runtime_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kPrograms = 3000;
constexpr uint32_t kLocals = 96, kStack = 64;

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
    // Stack operands: mostly words of the locals area, now and then the frame record,
    // past the frame or a wild offset.
    const auto frame_offset = [&rng]() -> uint32_t {
        const uint32_t r = rng() % 16;
        if (r < 12)
            return FRAME_SIZE + 4 * (rng() % ((kLocals - FRAME_SIZE) / 4));
        if (r < 14)
            return rng() % 256;
        return 4 * (rng() % 8);
    };
    const auto operand = [&](Assembler &x) {
        switch (rng() % 8) {
        case 0:
            x.u8(105).u8(rng() % 16);
            break;
        case 1:
            x.u8(0x60 | 0x08 | 4).u8(0).u8(frame_offset());
            break;
        case 2:
            x.u8(Assembler::CONSTANT_MODE).u16(rng() % 4 ? words[rng() % words.size()] : rng() % 64);
            break;
        case 3:
            x.u8(rng() % 64);  // a literal: left to the general path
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
    for (int n = 0; n < count; ++n) {
        a.label("L" + std::to_string(n));
        const uint32_t kind = rng() % 12;
        if (kind >= 10) {
            // A call of the procedure F with an integer pair as its arguments; now and then
            // through a static link that is not there.
            a.push_int(edge_value(rng));
            a.op(QOP_CALL_LOCAL).u8(rng() % 8 == 0 ? 1 : 0).rel16("F");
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
            static const uint8_t jumps8[] = {QOP_JUMP_COND8,       QOP_JUMP_COND8 + 3,   QOP_JUMP_COND8 + 5,
                                             QOP_JUMP_STRICT8 + 2, QOP_JUMP_STRICT8 + 4, QOP_JUMP_STRICT8 + 6,
                                             QOP_JUMP8};
            const int target = n + 1 + static_cast<int>(rng() % 4);
            a.op(jumps8[rng() % sizeof jumps8]).rel8(target >= count ? "end" : "L" + std::to_string(target));
        } else {
            static const uint8_t jumps[] = {QOP_JUMP_COND16, QOP_JUMP_COND16 + 3, QOP_JUMP_COND16 + 5,
                                            QOP_JUMP_STRICT16 + 2, QOP_JUMP_STRICT16 + 4, QOP_JUMP_STRICT16 + 6,
                                            QOP_JUMP16};
            const int target = n + 1 + static_cast<int>(rng() % 4);
            a.op(jumps[rng() % sizeof jumps]).rel16(target >= count ? "end" : "L" + std::to_string(target));
        }
    }
    a.label("end").op(QOP_TO_HOST);
    // F: adds its arguments (or a word past them) and stores the sum into the caller's
    // frame through its static link, then returns, popping 0 to 12 bytes of arguments; its
    // RETURN ends the code.
    a.label("F").enter(64, 64);
    a.op(QOP_LOAD).u8(105).u8(4 * (rng() % 3)).op(QOP_PUSH_ZERO);
    a.op(QOP_LOAD).u8(105).u8(0).op(QOP_PUSH_ZERO);
    a.op(rng() % 2 ? QOP_ADD : QOP_SUB).op(QOP_DROP);
    a.op(QOP_STORE).u8(0x60 | 0x08 | 4).u8(0).u8(frame_offset());
    a.op(QOP_RETURN).u8(4 * (rng() % 4));
    *constants = a.constants;
    return a.finish();
}

Outcome run(const std::vector<uint8_t> &code, const std::vector<uint8_t> &constants, bool general_only)
{
    // The host zero-fills what it allocates: code may read the uncleared rest of a machine
    // heap block (past its frame, its package data or its arguments), and both runs must
    // find the same bytes there.
    RuntimeSession rs(PSI_VERSION_DEFAULT, nullptr, [](TestHost &h) {
        h.ops.allocate = [](runtime_session *, void *, uint32_t length, int32_t, int32_t) -> void * {
            return std::calloc(1, length);
        };
    });
    qrt_state(rs.s)->general_path_only = general_only;
    library_unit *u = rs.unit("D", code, {0}, constants);
    Outcome o;
    execution_record *er = peiacs(rs.s);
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
    if (o.state == PEI_FINISHED && o.check == 0)
        qro_guarded(rs.s, 0, [&] {
            const uint8_t *p = qrm_read(er, er->frame, kLocals);
            o.frame_bytes.assign(p, p + kLocals);
            return 0;
        });
    peidcs(rs.s, er);
    return o;
}

} // namespace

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
