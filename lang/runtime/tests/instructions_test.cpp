// Instruction vectors: operand decoding, integer arithmetic with its overflow and division
// cases, conditional jumps, the case table, list operations and stack housekeeping. Each
// case runs a hand-assembled entry that leaves its result on the stack and returns to the
// host (instruction 142), so the stack can be read back.
#include "runtime_session.h"

#include <gtest/gtest.h>

namespace {

struct Snapshot {
    int32_t state = -1;
    int32_t exception = 0;
    int32_t condition = 0;
    std::vector<int32_t> stack;  // top first
    int32_t check = 0;
};

Snapshot execute(RuntimeSession &rs, Assembler &a, size_t words = 2)
{
    a.op(QOP_TO_HOST);
    std::vector<uint8_t> constants = a.constants;
    library_unit *u = rs.unit("T", a.finish(), {0}, constants);
    Snapshot out;
    execution_record *er = peiacs(rs.s);
    EXPECT_EQ(peiics(rs.s, er, u, 0), 0);
    out.state = peirrc(rs.s, er);
    out.check = rs.s->check;
    out.exception = peigex(rs.s, er);
    out.condition = er->condition;
    if (out.state == PEI_FINISHED && out.check == 0)
        qro_guarded(rs.s, 0, [&] {
            for (size_t n = 0; n < words; ++n)
                out.stack.push_back(qrm_get32(er, er->sp + static_cast<qaddr>(4 * n)));
            return 0;
        });
    peidcs(rs.s, er);
    return out;
}

struct IntCase {
    const char *name;
    uint8_t op;
    int32_t left, right;
    bool right_null;
    int32_t value;      // expected value when no exception
    int32_t exception;  // expected exception, 0 when none
};

class MemoryArithmetic : public ::testing::TestWithParam<IntCase> {};

// 12 to 23: left pair below, right value on top, its indicator at the operand (a literal).
TEST_P(MemoryArithmetic, GivesTheValueOrRaises)
{
    const IntCase &c = GetParam();
    RuntimeSession rs;
    Assembler a;
    a.enter().push_int(c.left).push_word(c.right).op(c.op).u8(c.right_null ? 1 : 0);
    Snapshot r = execute(rs, a);
    if (c.exception) {
        EXPECT_EQ(r.state, PEI_UNHANDLED);
        EXPECT_EQ(r.exception, c.exception);
        return;
    }
    ASSERT_EQ(r.state, PEI_FINISHED) << r.check;
    if (c.right_null) {
        EXPECT_EQ(static_cast<int16_t>(r.stack[0]), -1);
    } else {
        EXPECT_EQ(r.stack[0], 0);
        EXPECT_EQ(r.stack[1], c.value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, MemoryArithmetic,
    ::testing::Values(
        IntCase{"AddByteSignExtends", QOP_ADD_B, 10, 200, false, -46, 0},
        IntCase{"AddWord", QOP_ADD_W, 2147483000, 647, false, 2147483647, 0},
        IntCase{"AddOverflows", QOP_ADD_L, 2147483647, 1, false, 0, QRO_VALUE_ERROR},
        IntCase{"SubOverflows", QOP_SUB_W, INT32_MIN, 1, false, 0, QRO_VALUE_ERROR},
        IntCase{"SubNullRight", QOP_SUB_W, 5, 1, true, 0, 0},
        IntCase{"MulWideOverflows", QOP_MUL_L, 70000, 70000, false, 0, QRO_VALUE_ERROR},
        IntCase{"MulDirectPath", QOP_MUL_W, 1000, 1000, false, 1000000, 0},
        IntCase{"MulDirectWraps", QOP_MUL_W, 2, 2000000000, false, -294967296, 0},
        IntCase{"MulByteSigned", QOP_MUL_B, 3, 255, false, -3, 0},
        IntCase{"MulMinByOne", QOP_MUL_L, INT32_MIN, 1, false, INT32_MIN, 0},
        IntCase{"MulMinByMinusOne", QOP_MUL_L, INT32_MIN, -1, false, 0, QRO_VALUE_ERROR},
        IntCase{"DivTruncates", QOP_DIV_W, -7, 2, false, -3, 0},
        IntCase{"DivByZero", QOP_DIV_L, 7, 0, false, 0, QRO_ZERO_DIVIDE},
        IntCase{"DivMinByMinusOne", QOP_DIV_L, INT32_MIN, -1, false, 0, QRO_VALUE_ERROR}),
    [](const auto &info) { return std::string(info.param.name); });

class StackArithmetic : public ::testing::TestWithParam<IntCase> {};

// 80 to 88: `left` pushed first (below), `right` on top.
TEST_P(StackArithmetic, GivesTheValueOrRaises)
{
    const IntCase &c = GetParam();
    RuntimeSession rs;
    Assembler a;
    a.enter().push_int(c.left);
    if (c.right_null)
        a.push_null_int();
    else
        a.push_int(c.right);
    a.op(c.op);
    Snapshot r = execute(rs, a);
    if (c.exception) {
        EXPECT_EQ(r.state, PEI_UNHANDLED);
        EXPECT_EQ(r.exception, c.exception);
        return;
    }
    ASSERT_EQ(r.state, PEI_FINISHED) << r.check;
    if (c.right_null) {
        EXPECT_EQ(static_cast<int16_t>(r.stack[0]), -1);
    } else {
        EXPECT_EQ(r.stack[0], 0);
        EXPECT_EQ(r.stack[1], c.value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, StackArithmetic,
    ::testing::Values(
        IntCase{"Add", QOP_ADD, 40, 2, false, 42, 0},
        IntCase{"AddOverflow", QOP_ADD, INT32_MAX, 1, false, 0, QRO_VALUE_ERROR},
        IntCase{"Sub", QOP_SUB, 40, 2, false, 38, 0},
        IntCase{"MulChecked", QOP_MUL, 1000, 1000, false, 1000000, 0},
        IntCase{"MulOverflow", QOP_MUL, 65536, 32768, false, 0, QRO_VALUE_ERROR},
        IntCase{"MulNegativeEdge", QOP_MUL, -65536, 32768, false, INT32_MIN, 0},
        IntCase{"Div", QOP_DIV, 9, -2, false, -4, 0},
        IntCase{"DivZero", QOP_DIV, 9, 0, false, 0, QRO_ZERO_DIVIDE},
        IntCase{"DivNull", QOP_DIV, 9, 0, true, 0, 0},
        // 86 to 88 read the top as t and the value below as b.
        IntCase{"ModFloor", QOP_MOD, 3, -7, false, 2, 0},
        IntCase{"ModByZero", QOP_MOD, 0, 5, false, 0, QRO_ZERO_DIVIDE},
        IntCase{"ModEqual", QOP_MOD, -4, -4, false, 0, 0},
        IntCase{"RemSignOfTop", QOP_REM, 3, -7, false, -1, 0},
        IntCase{"RemMinByMinusOne", QOP_REM, -1, INT32_MIN, false, 0, 0},
        IntCase{"PowOverflow", QOP_POW, 31, 2, false, 0, QRO_VALUE_ERROR},
        IntCase{"PowZero", QOP_POW, 0, 2, false, 1, 0},
        IntCase{"PowNegativeEdge", QOP_POW, 31, -2, false, INT32_MIN, 0},
        IntCase{"PowNegativeExponent", QOP_POW, -1, 2, false, 0, QRO_VALUE_ERROR}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Operands, SmallLiteralIsAValueNotAStackWord)
{
    RuntimeSession rs;
    Assembler a;
    a.enter().push_word(999).op(QOP_LOAD_SHALF).u8(20);
    Snapshot r = execute(rs, a);
    ASSERT_EQ(r.state, PEI_FINISHED);
    EXPECT_EQ(r.stack[0], 20);
    EXPECT_EQ(r.stack[1], 999);
}

TEST(Operands, FrameOffsetsAndIndexedModes)
{
    RuntimeSession rs;
    Assembler a;
    // Local at B+40 := 1234; read it back by mode j, by the general rule (base B, one-byte
    // offset) and indexed (base B plus a popped index of 8 on offset 32).
    a.enter().push_word(1234).op(QOP_STORE).u8(106).u8(40);
    a.op(QOP_LOAD).u8(106).u8(40);
    a.op(QOP_LOAD).u8(0x60 | 0x08 | 2).u8(40);
    a.push_word(8).op(QOP_LOAD).u8(64).u8(0x60 | 0x08 | 2).u8(32);
    a.op(QOP_ADDRESS).u8(98);
    Snapshot r = execute(rs, a, 4);
    ASSERT_EQ(r.state, PEI_FINISHED) << r.check;
    EXPECT_EQ(r.stack[1], 1234);
    EXPECT_EQ(r.stack[2], 1234);
    EXPECT_EQ(r.stack[3], 1234);
    EXPECT_NE(r.stack[0], 0);
}

TEST(Operands, IndirectionThroughNull)
{
    RuntimeSession rs;
    {
        // Local B+40 holds 0: indirection with second offset 0 gives address 0, pushed by 46.
        Assembler a;
        a.enter().op(QOP_ADDRESS).u8(0x80 | 0x08 | 2).u8(40);
        Snapshot r = execute(rs, a, 1);
        ASSERT_EQ(r.state, PEI_FINISHED) << r.check;
        EXPECT_EQ(r.stack[0], 0);
    }
    {
        Assembler a;
        a.enter().op(QOP_ADDRESS).u8(0xA0 | 0x08 | 2).u8(40).u8(4);
        Snapshot r = execute(rs, a, 1);
        EXPECT_EQ(r.state, PEI_UNHANDLED);
        EXPECT_EQ(r.exception, QRO_STORAGE_ERROR);
    }
    {
        Assembler a;  // indirection bits 0 to 2 are not a mode
        a.enter().op(QOP_ADDRESS).u8(0x40 | 0x08 | 2).u8(40);
        Snapshot r = execute(rs, a, 1);
        EXPECT_EQ(r.exception, QRO_PROGRAM_ERROR);
    }
}

TEST(Calls, LocalCallPassesArgumentsAndReachesTheCallerThroughTheStaticLink)
{
    RuntimeSession rs;
    Assembler a;
    // f reads its argument at I and stores it into local B+40 of its static link's frame
    // (base 4, count 0); its return drops the argument.
    a.enter().push_word(9).push_word(77).op(QOP_CALL_LOCAL).u8(0).rel16("f");
    a.op(QOP_LOAD).u8(106).u8(40).op(QOP_TO_HOST);
    a.label("f").enter().op(QOP_LOAD).u8(105).u8(0).op(QOP_STORE).u8(0x60 | 0x08 | 4).u8(0).u8(40);
    a.op(QOP_RETURN).u8(4);
    Snapshot r = execute(rs, a, 2);
    ASSERT_EQ(r.state, PEI_FINISHED) << r.check;
    EXPECT_EQ(r.stack[0], 77);
    EXPECT_EQ(r.stack[1], 9);
}

TEST(Calls, TargetMustBeEnter)
{
    RuntimeSession rs;
    Assembler a;
    a.enter().op(QOP_CALL_LOCAL).u8(0).rel16("f").op(QOP_TO_HOST).label("f").op(QOP_NOP);
    Snapshot r = execute(rs, a, 1);
    EXPECT_EQ(r.state, PEI_UNHANDLED);
    EXPECT_EQ(r.exception, QRO_PROGRAM_ERROR);
}

TEST(Calls, ReturnFromTheOutermostFrameFinishes)
{
    RuntimeSession rs;
    Assembler a;
    a.enter().op(QOP_RETURN).u8(0);
    library_unit *u = rs.unit("T", a.finish());
    EXPECT_EQ(run_unit(rs, u).state, PEI_FINISHED);
}

struct JumpCase {
    uint8_t op;
    int32_t left, right;
    bool null;
    bool jumps;
};

class ConditionalJumps : public ::testing::TestWithParam<JumpCase> {};

TEST_P(ConditionalJumps, FollowTheConditionCode)
{
    const JumpCase &c = GetParam();
    RuntimeSession rs;
    Assembler a;
    a.enter().push_int(c.left);
    if (c.null)
        a.push_null_int();
    else
        a.push_int(c.right);
    a.op(QOP_INT_CMP).op(c.op);
    if (c.op < QOP_JUMP_COND16 || (c.op >= QOP_JUMP_STRICT8 && c.op <= QOP_JUMP8))
        a.rel8("yes");
    else
        a.rel16("yes");
    a.push_word(1).op(QOP_TO_HOST).label("yes").push_word(2);
    Snapshot r = execute(rs, a, 1);
    ASSERT_EQ(r.state, PEI_FINISHED) << r.check;
    EXPECT_EQ(r.stack[0], c.jumps ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Vectors, ConditionalJumps,
                         ::testing::Values(JumpCase{226, 3, 3, false, true}, JumpCase{226, 3, 4, false, false},
                                           JumpCase{226, 3, 4, true, true}, JumpCase{242, 3, 4, true, false},
                                           JumpCase{242, 5, 5, false, true}, JumpCase{236, 2, 9, false, true},
                                           JumpCase{236, 9, 2, false, false}, JumpCase{233, 9, 2, false, true},
                                           JumpCase{251, 1, 1, false, true}, JumpCase{248, 1, 1, false, false},
                                           JumpCase{253, 1, 2, false, true}, JumpCase{245, 7, 7, false, false}));

TEST(CaseTable, ScansEntriesInOrder)
{
    auto run = [](int32_t value, bool null) {
        RuntimeSession rs;
        Assembler a;
        a.enter();
        if (null)
            a.push_null_int();
        else
            a.push_int(value);
        a.op(QOP_CASE).u16(2).u32(1).u32(5).rel16("first").u32(10).u32(20).rel16("second");
        a.push_word(0).op(QOP_TO_HOST);
        a.label("first").push_word(1).op(QOP_TO_HOST);
        a.label("second").push_word(2);
        Snapshot r = execute(rs, a, 1);
        EXPECT_EQ(r.state, PEI_FINISHED) << r.check;
        return r.stack.empty() ? -1 : r.stack[0];
    };
    EXPECT_EQ(run(7, false), 0);
    EXPECT_EQ(run(12, false), 2);
    EXPECT_EQ(run(1, false), 1);
    EXPECT_EQ(run(0, false), 0);
    EXPECT_EQ(run(25, false), 0);
    EXPECT_EQ(run(3, true), 0);
}

TEST(Stack, DateWordsAndSequence)
{
    RuntimeSession rs;
    Assembler a;
    uint32_t date = a.constant_bytes({1, 2, 3, 4, 5, 6, 7, 0});
    a.enter().op(QOP_LOAD_DATE).u8(Assembler::CONSTANT_MODE).u16(date);
    // 59 stores them back into a local, and 49 reads the local again.
    a.op(QOP_STORE_DATE).u8(106).u8(40).op(QOP_LOAD_DATE).u8(106).u8(40);
    Snapshot r = execute(rs, a, 2);
    ASSERT_EQ(r.state, PEI_FINISHED) << r.check;
    EXPECT_EQ(r.stack[1], 0x01020304);
    EXPECT_EQ(r.stack[0], 0x050607);
}

TEST(Stack, NewExceptionNumbersWrapToTheFirstUserNumber)
{
    RuntimeSession rs;
    Assembler a;
    a.enter().op(QOP_NEW_EXCEPTION).op(QOP_NEW_EXCEPTION);
    library_unit *u = rs.unit("T", a.op(QOP_TO_HOST).finish());
    execution_record *er = peiacs(rs.s);
    ASSERT_EQ(peiics(rs.s, er, u, 0), 0);
    er->sequence = UINT32_MAX;
    ASSERT_EQ(peirrc(rs.s, er), PEI_FINISHED);
    EXPECT_EQ(qro_guarded(rs.s, 0, [&] {
        EXPECT_EQ(qrm_get32(er, er->sp), 1000001);
        EXPECT_EQ(qrm_get32(er, er->sp + 4), 1000000);
        return 1;
    }), 1);
    peidcs(rs.s, er);
}

TEST(Stack, ListOperations)
{
    struct Case {
        uint8_t operation;
        std::vector<int32_t> values;  // first is the top (tested) value; INT32_MIN = NULL
        int32_t value;
        bool null;
    };
    const Case cases[] = {
        {QLIST_LEAST, {5, -2, 9}, -2, false},   {QLIST_GREATEST, {5, -2, 9}, 9, false},
        {QLIST_GREATEST, {5, INT32_MIN}, 0, true}, {QLIST_IN, {4, 1, 4, 9}, 1, false},
        {QLIST_NOT_IN, {4, 1, 4, 9}, 0, false}, {QLIST_IN, {INT32_MIN, 1}, 0, true},
        {QLIST_BETWEEN, {5, 1, 5}, 1, false},   {QLIST_NOT_BETWEEN, {0, 1, 5}, 1, false},
        {QLIST_BETWEEN, {3, INT32_MIN, 5}, 0, true},
    };
    for (const Case &c : cases) {
        RuntimeSession rs;
        Assembler a;
        a.enter().push_int(0);  // the result pair
        for (auto it = c.values.rbegin(); it != c.values.rend(); ++it)
            if (*it == INT32_MIN)
                a.push_null_int();
            else
                a.push_int(*it);
        a.op(QOP_LIST).u8(c.operation).u8(QLIST_INTEGER).u16(static_cast<uint32_t>(c.values.size()));
        Snapshot r = execute(rs, a, 2);
        ASSERT_EQ(r.state, PEI_FINISHED) << r.check;
        EXPECT_EQ(static_cast<int16_t>(r.stack[0]) != 0, c.null) << int(c.operation);
        if (!c.null) {
            EXPECT_EQ(r.stack[1], c.value) << int(c.operation);
        }
    }
}

TEST(Stack, IncrementsInMemory)
{
    RuntimeSession rs;
    Assembler a;
    // Memory variable at B+40: indicator 0, value 126 as a byte; two increments overflow.
    a.enter().push_word(126).op(QOP_STORE).u8(106).u8(44);
    a.op(QOP_INC_B).u8(106).u8(40).op(QOP_LOAD_SBYTE).u8(106).u8(44);
    a.op(QOP_INC_B).u8(106).u8(40);
    Snapshot r = execute(rs, a, 1);
    EXPECT_EQ(r.state, PEI_UNHANDLED);
    EXPECT_EQ(r.exception, QRO_VALUE_ERROR);
}

}  // namespace

namespace {

struct BoolCase {
    uint8_t op;
    int left, right;  // 0 false, 1 true, -1 NULL; right is on top
    int result;       // 0, 1 or -1 for NULL
};

TEST(Booleans, ThreeValuedLogic)
{
    const BoolCase cases[] = {
        {QOP_AND, 1, 1, 1},   {QOP_AND, 1, 0, 0},  {QOP_AND, -1, 0, 0},  {QOP_AND, 0, -1, -1},
        {QOP_AND, -1, 1, -1}, {QOP_OR, 0, 1, 1},   {QOP_OR, -1, 1, 1},   {QOP_OR, 1, 0, 1},
        {QOP_OR, -1, 0, -1},  {QOP_OR, 0, -1, -1}, {QOP_XOR, 1, 1, 0},   {QOP_XOR, 1, 0, 1},
        {QOP_XOR, -1, 0, -1}, {QOP_NOT, 0, 1, 0},  {QOP_NOT, 0, 0, 1},   {QOP_NOT, 0, -1, -1},
    };
    for (const BoolCase &c : cases) {
        RuntimeSession rs;
        Assembler a;
        a.enter();
        if (c.op != QOP_NOT) {
            if (c.left < 0)
                a.push_null_int();
            else
                a.push_int(c.left);
        }
        if (c.right < 0)
            a.push_null_int();
        else
            a.push_int(c.right);
        a.op(c.op);
        Snapshot r = execute(rs, a);
        ASSERT_EQ(r.state, PEI_FINISHED) << r.check;
        if (c.result < 0) {
            EXPECT_NE(static_cast<int16_t>(r.stack[0]), 0) << int(c.op) << " " << c.left << " " << c.right;
        } else {
            EXPECT_EQ(r.stack[0], 0) << int(c.op) << " " << c.left << " " << c.right;
            EXPECT_EQ(r.stack[1] != 0, c.result != 0) << int(c.op) << " " << c.left << " " << c.right;
        }
    }
}

TEST(Booleans, ConditionToBooleanAndNullChecks)
{
    struct Case {
        int32_t left, right;
        bool null;
        uint8_t mask;
        int32_t value, indicator;
    };
    const Case cases[] = {{1, 2, false, 4, 1, 0}, {1, 2, false, 3, 0, 0}, {1, 2, true, 7, 0, -1}};
    for (const Case &c : cases) {
        RuntimeSession rs;
        Assembler a;
        a.enter().push_int(c.left);
        if (c.null)
            a.push_null_int();
        else
            a.push_int(c.right);
        a.op(QOP_INT_CMP).op(QOP_CONDITION).u8(c.mask);
        Snapshot r = execute(rs, a);
        ASSERT_EQ(r.state, PEI_FINISHED) << r.check;
        EXPECT_EQ(r.stack[0], c.indicator);
        EXPECT_EQ(r.stack[1], c.value);
    }
    RuntimeSession rs;
    Assembler a;
    a.enter().push_null_int().op(QOP_CHECK_NULL_INT);
    EXPECT_EQ(execute(rs, a).exception, QRO_VALUE_ERROR);
}

TEST(Stack, DuplicateReserveAndNegate)
{
    RuntimeSession rs;
    Assembler a;
    a.enter().push_int(-5).op(QOP_DUP2).op(QOP_ABS).push_word(8).op(QOP_RESERVE).push_word(8).op(QOP_DROP_BYTES);
    Snapshot r = execute(rs, a, 4);
    ASSERT_EQ(r.state, PEI_FINISHED) << r.check;
    EXPECT_EQ(r.stack, (std::vector<int32_t>{0, 5, 0, -5}));
    RuntimeSession overflow;
    Assembler n;
    n.enter().push_int(INT32_MIN).op(QOP_NEG);
    EXPECT_EQ(execute(overflow, n).exception, QRO_VALUE_ERROR);
}

TEST(Stack, LengthCheckOfACharacterValue)
{
    auto run = [](uint16_t length, int32_t limit) {
        RuntimeSession rs;
        Assembler a;
        std::vector<uint8_t> storage = {0, 0, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
        storage.resize(storage.size() + length, 'x');
        a.enter().op(QOP_ADDRESS).u8(Assembler::CONSTANT_MODE).u16(a.constant_bytes(storage));
        a.push_word(limit).op(QOP_CHECK_LENGTH);
        return execute(rs, a, 1);
    };
    EXPECT_EQ(run(5, 5).state, PEI_FINISHED);
    EXPECT_EQ(run(6, 5).exception, QRO_VALUE_ERROR);
    EXPECT_EQ(run(6, 0).state, PEI_FINISHED);
}

}  // namespace
