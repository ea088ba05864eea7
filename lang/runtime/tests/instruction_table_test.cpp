// Every opcode of the instruction table against the outcomes recorded from the interpreter
// before its fast path was rewritten: each opcode runs after four stack set-ups, followed by
// fourteen operand byte patterns (frame, argument, static-link, constant, literal, indexed and
// indirect operands, and relative targets forward, backward and wild), once with the fast
// path and once on the general path alone. Completion state, exception, internal check,
// condition, registers, the host's messages and the bytes of the frame block must equal the
// record, kept per opcode as a hash in instruction_outcomes.txt.
//
// The record is remade only on purpose, from a tree whose interpreter is the reference:
//   QUENDAL_RECORD_OUTCOMES=1 ctest -R InstructionTable
#include "runtime_session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kLocals = 96, kStack = 64;
constexpr uint8_t kToHost = QOP_TO_HOST;

// The stack when the opcode runs: integer pairs (one NULL, one zero), or an address and a
// count.
void set_up_stack(Assembler &a, int preset)
{
    switch (preset) {
    case 0:
        a.push_int(12).push_int(5);
        break;
    case 1:
        a.push_int(INT32_MIN).push_null_int();
        break;
    case 2:
        a.op(QOP_ADDRESS).u8(106).u8(32).push_word(4);
        break;
    default:
        a.push_int(-7).push_int(0);
        break;
    }
}

const std::vector<std::vector<uint8_t>> kOperands = {
    {106, 40},
    {106, 56},
    {105, 0},
    {0x60 | 0x08 | 4, 0, 44},
    {Assembler::CONSTANT_MODE, 0, 0},
    {5},
    {98},
    {64, 106, 32},
    {0x80, 0x00},
    {0x00, 0x02, 0x00, 0x00},
    {0xFF, 0xFF, 0xFF, 0xFF},
    {0x7F, 0xF0},
    {0x60 | 0x08 | 2, 44},
    {0xA0 | 0x08 | 2, 32, 4},
};

// One program: locals B+32.. as pairs 7, INT32_MAX, NULL and -3, the stack set-up, then the
// opcode and its operand bytes, then returns to the host wherever the opcode goes on.
std::vector<uint8_t> program(uint8_t opcode, int preset, const std::vector<uint8_t> &operand,
                             std::vector<uint8_t> *constants)
{
    Assembler a;
    const int32_t values[] = {7, INT32_MAX, 5, -3};
    const int32_t indicators[] = {0, 0, -1, 0};
    a.enter(kLocals, kStack);
    for (int n = 0; n < 4; ++n) {
        a.push_word(values[n]).op(QOP_STORE).u8(106).u8(36 + 8 * n);
        a.push_word(indicators[n]).op(QOP_STORE).u8(106).u8(32 + 8 * n);
    }
    set_up_stack(a, preset);
    a.u8(opcode);  // not every byte is an instruction the assembler knows
    for (uint8_t byte : operand)
        a.u8(byte);
    for (int n = 0; n < 12; ++n)
        a.op(kToHost);
    *constants = a.constants;
    return a.finish();
}

std::string outcome(uint8_t opcode, int preset, const std::vector<uint8_t> &operand, bool general_only)
{
    // The host zero-fills what it allocates, so that bytes past a frame read the same in
    // every run; its interrupt entry ends runs that loop.
    RuntimeSession rs(PSI_VERSION_DEFAULT, nullptr, [](TestHost &h) {
        h.ops.allocate = [](runtime_session *, void *, uint32_t length, int32_t, int32_t) -> void * {
            return std::calloc(1, length);
        };
    });
    int32_t polls = 0;
    rs.host.interrupt_flag = 1;
    rs.host.on_interrupt = [&polls](runtime_session *session) {
        if (++polls > 200)
            pppjmp(session, 1);
    };
    qrt_state(rs.s)->general_path_only = general_only;
    std::vector<uint8_t> constants;
    const std::vector<uint8_t> code = program(opcode, preset, operand, &constants);
    library_unit *u = rs.unit("T", code, {0}, constants);
    execution_record *er = peiacs(rs.s);
    std::ostringstream o;
    o << peiics(rs.s, er, u, 0) << ' ';
    o << peirrc(rs.s, er) << ' ' << rs.s->check << ' ' << peigex(rs.s, er) << ' ' << er->condition << ' ' << er->ip
      << ' ' << er->sp << ' ' << er->frame << ' ' << polls << '|';
    for (const HostMessage &m : rs.host.messages)
        o << m.number << ' ' << m.kind << ' ' << m.text << '|';
    std::vector<uint8_t> bytes;
    const int32_t readable = qro_guarded(rs.s, 0, [&] {
        const uint8_t *p = qrm_read(er, er->frame - kStack, kStack + kLocals);
        bytes.assign(p, p + kStack + kLocals);
        return 1;
    });
    if (readable == 1)
        for (uint8_t byte : bytes) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", byte);
            o << hex;
        }
    peidcs(rs.s, er);
    return o.str();
}

uint64_t fnv1a(uint64_t h, const std::string &text)
{
    for (unsigned char ch : text) {
        h ^= ch;
        h *= 0x100000001b3ULL;
    }
    return h;
}

std::string record_path() { return std::string(QUENDAL_TEST_DIR) + "/tests/instruction_outcomes.txt"; }

}  // namespace

TEST(InstructionTable, EveryOpcodeMatchesItsRecordedOutcomes)
{
    std::vector<uint64_t> hashes(256);
    for (int op = 0; op < 256; ++op) {
        uint64_t h = 0xcbf29ce484222325ULL;
        for (int preset = 0; preset < 4; ++preset)
            for (const std::vector<uint8_t> &operand : kOperands) {
                const std::string fast = outcome(static_cast<uint8_t>(op), preset, operand, false);
                const std::string general = outcome(static_cast<uint8_t>(op), preset, operand, true);
                ASSERT_EQ(fast, general) << "opcode " << op << ", stack " << preset;
                h = fnv1a(h, fast);
            }
        hashes[op] = h;
    }
    if (std::getenv("QUENDAL_RECORD_OUTCOMES")) {
        std::ofstream out(record_path());
        for (int op = 0; op < 256; ++op)
            out << op << ' ' << std::hex << hashes[op] << std::dec << '\n';
        GTEST_SKIP() << "recorded " << record_path();
    }
    std::ifstream in(record_path());
    ASSERT_TRUE(in) << record_path();
    int op = 0, lines = 0;
    std::string hash;
    while (in >> op >> hash) {
        ASSERT_TRUE(op >= 0 && op < 256);
        char mine[17];
        std::snprintf(mine, sizeof mine, "%llx", static_cast<unsigned long long>(hashes[op]));
        EXPECT_EQ(hash, mine) << "opcode " << op << " (" << (qro_instruction_of(static_cast<uint8_t>(op)).name
                                                           ? qro_instruction_of(static_cast<uint8_t>(op)).name
                                                           : "no instruction")
                              << ") no longer does what it did";
        ++lines;
    }
    EXPECT_EQ(lines, 256);
}
