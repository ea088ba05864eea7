// DATE and NUMBER instructions, package elaboration on first reference, and the number slot
// stores behind them. Numbers and dates come from the constant area; number results go to a
// slot reserved on the stack, whose storage is read back after the run.
#include "runtime_session.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Number storage bytes: indicator 0, then the value with its length byte.
std::vector<uint8_t> number(std::vector<uint8_t> value)
{
    std::vector<uint8_t> out = {0, 0, static_cast<uint8_t>(value.size())};
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

// The value byte 0x80 is also that of zero, so only the indicator tells NULL from 0.
std::vector<uint8_t> null_number() { return {0xFF, 0xFF, 1, 0x80}; }

// A date in line as the stack holds it: indicator word, then the seven bytes.
std::vector<uint8_t> date(std::vector<uint8_t> bytes, bool null = false)
{
    // The indicator word is two indicator bytes and two zeros; the padding byte brings 4 + 7 up to
    // the 12 that push_date copies. A NULL date keeps its seven bytes, so an instruction has to
    // look at the indicator first.
    std::vector<uint8_t> out = {static_cast<uint8_t>(null ? 0xFF : 0), static_cast<uint8_t>(null ? 0xFF : 0), 0, 0};
    out.insert(out.end(), bytes.begin(), bytes.end());
    out.push_back(0);
    return out;
}

// Pushes the address of constant bytes (a ref).
void push_ref(Assembler &a, const std::vector<uint8_t> &bytes)
{
    a.op(QOP_ADDRESS).u8(Assembler::CONSTANT_MODE).u16(a.constant_bytes(bytes));
}

void push_date(Assembler &a, const std::vector<uint8_t> &in_line)
{
    uint32_t at = a.constant_bytes(in_line);
    a.push_word(12).op(QOP_PUSH_BYTES).u8(Assembler::CONSTANT_MODE).u16(at);
}

// Reserves a number slot of 32 bytes on the stack with the given constraint.
void reserve_number_slot(Assembler &a, int32_t constraint)
{
    // Displacement 4 steps over the constraint word just pushed to the slot under it. With
    // constraint 0 the number is kept in the slot's own area; with -1 the slot has no storage
    // until the first store.
    a.push_word(32).op(QOP_RESERVE).push_word(constraint).op(QOP_INIT_NUMBER).u8(0x68).u8(4);
}

struct Outcome {
    int32_t state = -1, exception = 0, check = 0, condition = 0;
    std::vector<uint8_t> top;  // bytes at the stack top after the run
};

// Ends the code with QOP_TO_HOST, so callers do not add it. Results are copied out before the
// record and the session go away. top stays empty unless the run finished with no check raised, so
// callers assert on state before they index it.
Outcome run_code(Assembler &a, size_t bytes)
{
    RuntimeSession rs;
    a.op(QOP_TO_HOST);
    std::vector<uint8_t> constants = a.constants;
    library_unit *u = rs.unit("V", a.finish(), {0}, constants);
    execution_record *er = peiacs(rs.s);
    Outcome o;
    EXPECT_EQ(peiics(rs.s, er, u, 0), 0);
    o.state = peirrc(rs.s, er);
    o.check = rs.s->check;
    o.exception = peigex(rs.s, er);
    o.condition = er->condition;
    if (o.state == PEI_FINISHED && !o.check)
        qro_guarded(rs.s, 0, [&] {
            const uint8_t *p = qrm_read(er, er->sp, static_cast<uint32_t>(bytes));
            o.top.assign(p, p + bytes);
            return 0;
        });
    peidcs(rs.s, er);
    return o;
}

struct NumberCase {
    const char *name;
    uint8_t op;
    std::vector<uint8_t> a, b;  // a is pushed last (on top)
    // A NULL result lists just the two indicator bytes; the test compares as many bytes as are
    // listed here.
    std::vector<uint8_t> result;  // indicator and value; empty: an exception
    int32_t exception;
};

class NumberArithmetic : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberArithmetic, StoresIntoTheSlotBelow)
{
    const NumberCase &c = GetParam();
    Assembler a;
    a.enter();
    reserve_number_slot(a, 0);
    // b goes first so that a is on top as the left operand. Subtraction and division depend on it:
    // 1 - 100 gives -99, not 99.
    push_ref(a, c.b);
    push_ref(a, c.a);
    a.op(c.op);
    Outcome o = run_code(a, 32);
    if (c.exception) {
        EXPECT_EQ(o.state, PEI_UNHANDLED);
        EXPECT_EQ(o.exception, c.exception);
        return;
    }
    ASSERT_EQ(o.state, PEI_FINISHED) << o.check << " " << o.exception;
    // Slot: constraint, storage pointer (null: own area at +8).
    std::vector<uint8_t> stored(o.top.begin() + 8, o.top.begin() + 8 + static_cast<long>(c.result.size()));
    EXPECT_EQ(stored, c.result);
}

// Digits are base 100. A positive value stores each plus one, so 3.75 is 0xC1, 4, 76. A negative
// value stores 101 minus the digit, inverts the exponent byte and ends with 102, so -99 is 0x3E,
// 2, 102, where 0x3E is 0xC1 inverted.
INSTANTIATE_TEST_SUITE_P(
    Vectors, NumberArithmetic,
    ::testing::Values(
        // 1.5 + 2.25 = 3.75
        NumberCase{"Add", QOP_NUM_ADD, number({0xC1, 2, 51}), number({0xC1, 3, 26}), {0, 0, 3, 0xC1, 4, 76}, 0},
        // 1 - 100 = -99
        NumberCase{"Sub", QOP_NUM_SUB, number({0xC1, 2}), number({0xC2, 2}), {0, 0, 3, 0x3E, 2, 102}, 0},
        // 12 * 100 = 1200
        NumberCase{"Mul", QOP_NUM_MUL, number({0xC1, 13}), number({0xC2, 2}), {0, 0, 2, 0xC2, 13}, 0},
        NumberCase{"DivByZero", QOP_NUM_DIV, number({0xC1, 2}), number({0x80}), {}, QRO_ZERO_DIVIDE},
        NumberCase{"NullOperand", QOP_NUM_ADD, null_number(), number({0xC1, 2}), {0xFF, 0xFF}, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Numbers, ToIntegerAndBack)
{
    struct Case {
        std::vector<uint8_t> value;
        int32_t integer;
        int32_t exception;
    };
    // The first two cases lie on either side of the upper limit of 32 bits: 0xC5 starts the digits
    // 21, 47, 48, 36, 47 at 100^4. 12.5 raises and is neither rounded nor cut. For -7 the digit is
    // 101 - 7 = 94.
    const Case cases[] = {
        {number({0xC5, 22, 48, 49, 37, 48}), 2147483647, 0},   // 2147483647
        {number({0xC5, 22, 48, 49, 37, 49}), 0, QRO_VALUE_ERROR},  // 2147483648
        {number({0xC1, 13, 51}), 0, QRO_VALUE_ERROR},              // 12.5
        {number({0x3E, 94, 102}), -7, 0},                          // -7
    };
    for (const Case &c : cases) {
        Assembler a;
        a.enter();
        push_ref(a, c.value);
        a.op(QOP_NUM_TO_INT);
        Outcome o = run_code(a, 8);
        if (c.exception) {
            EXPECT_EQ(o.exception, c.exception);
            continue;
        }
        ASSERT_EQ(o.state, PEI_FINISHED) << o.check;
        int32_t v;
        std::memcpy(&v, o.top.data() + 4, 4);
        EXPECT_EQ(v, c.integer);
    }
}

TEST(Numbers, ConstraintCheckAndIntegerStore)
{
    auto check = [](std::vector<uint8_t> value, int32_t constraint) {
        Assembler a;
        a.enter();
        push_ref(a, value);
        a.op(QOP_LOAD).u8(Assembler::CONSTANT_MODE).u16(a.constant(constraint)).op(QOP_NUM_CHECK);
        return run_code(a, 4);
    };
    int32_t three_zero = numdate::evn_constraint(3, 0);
    EXPECT_EQ(check(number({0xC2, 10, 100}), three_zero).state, PEI_FINISHED);  // 999
    // 999.5 is only a half above the value that passes, but at scale 0 it would have to become
    // 1000, four digits where three are allowed.
    Outcome o = check(number({0xC2, 10, 100, 51}), three_zero);                 // 999.5
    EXPECT_EQ(o.exception, QRO_VALUE_ERROR);

    Assembler a;
    a.enter();
    reserve_number_slot(a, 0);
    a.push_int(-100).op(QOP_INT_TO_NUM);
    Outcome r = run_code(a, 32);
    ASSERT_EQ(r.state, PEI_FINISHED) << r.check;
    std::vector<uint8_t> stored(r.top.begin() + 8, r.top.begin() + 13);
    // -100 is the digit 1 in the hundreds: 0x3D is 0xC2 inverted and 100 is 101 - 1. The length 3
    // also counts the closing 102, which lies past the bytes compared.
    EXPECT_EQ(stored, (std::vector<uint8_t>{0, 0, 3, 0x3D, 100}));
}

TEST(Numbers, FirstStoreGivesASlotItsStorageEvenForNull)
{
    for (bool null : {true, false}) {
        // run_code does not serve here: the storage lies outside the slot and has to be read
        // through its address while the call record still exists.
        RuntimeSession rs;
        Assembler a;
        a.enter();
        reserve_number_slot(a, -1);
        push_ref(a, null ? null_number() : number({0xC1, 43}));
        a.op(QOP_STORE_NUMBER).u8(0x68).u8(4);  // the slot lies below the ref at decode time
        // The storage address is pushed on top of the slot, which is why the checks find the slot
        // at sp + 4.
        a.op(QOP_STORAGE_NUMBER).u8(0x60).op(QOP_TO_HOST);
        std::vector<uint8_t> constants = a.constants;
        library_unit *u = rs.unit("V", a.finish(), {0}, constants);
        execution_record *er = peiacs(rs.s);
        ASSERT_EQ(peiics(rs.s, er, u, 0), 0);
        ASSERT_EQ(peirrc(rs.s, er), PEI_FINISHED) << rs.s->check;
        EXPECT_EQ(qro_guarded(rs.s, 0, [&] {
            auto storage = static_cast<qaddr>(qrm_get32(er, er->sp));
            qaddr slot = er->sp + 4;
            EXPECT_EQ(qrm_get32(er, slot), 0);  // the constraint becomes 0
            EXPECT_EQ(static_cast<qaddr>(qrm_get32(er, slot + 4)), storage);
            // The storage is not the slot's own area at +8. A NULL gets storage as well, with
            // indicator -1.
            EXPECT_NE(storage, slot + 8);
            EXPECT_EQ(qrm_get16(er, storage), null ? -1 : 0);
            if (!null) {
                const uint8_t *v = qrm_read(er, storage + 2, 3);
                EXPECT_EQ(std::vector<uint8_t>(v, v + 3), (std::vector<uint8_t>{2, 0xC1, 43}));
            }
            return 1;
        }), 1);
        peidcs(rs.s, er);
    }
}

TEST(Numbers, CompareSetsTheCondition)
{
    // The first argument is the operand on top. The condition is 4 when it is the lesser, 1 when
    // it is the greater, 2 when both are equal, and 8 when it is NULL.
    auto compare = [](std::vector<uint8_t> top, std::vector<uint8_t> below) {
        Assembler a;
        a.enter();
        push_ref(a, below);
        push_ref(a, top);
        a.op(QOP_NUM_CMP);
        return run_code(a, 0).condition;
    };
    EXPECT_EQ(compare(number({0xC1, 2}), number({0xC2, 2})), 4);
    EXPECT_EQ(compare(number({0xC2, 2}), number({0xC1, 2})), 1);
    EXPECT_EQ(compare(number({0x3E, 100, 102}), number({0x3E, 100, 102})), 2);
    EXPECT_EQ(compare(null_number(), number({0xC1, 2})), 8);
}

struct DateCase {
    const char *name;
    std::vector<uint8_t> program_date;  // in line
    uint8_t op;
    std::vector<uint8_t> amount;        // number storage, or empty for one-operand ops
    // Gives the push order: false puts the date over the number, true the number over the date, as
    // the reversed addition takes them.
    bool number_on_top;
    // A first byte of 0xFF stands for an expected NULL, of which the test checks only the
    // indicator.
    std::vector<uint8_t> result;        // in line
};

class DateArithmetic : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateArithmetic, GivesTheDateInLine)
{
    const DateCase &c = GetParam();
    Assembler a;
    a.enter();
    if (c.number_on_top) {
        push_date(a, c.program_date);
        push_ref(a, c.amount);
    } else {
        if (!c.amount.empty())
            push_ref(a, c.amount);
        push_date(a, c.program_date);
    }
    a.op(c.op);
    Outcome o = run_code(a, 12);
    ASSERT_EQ(o.state, PEI_FINISHED) << o.check << " " << o.exception;
    if (c.result[0] == 0xFF) {
        EXPECT_NE(o.top[0] | o.top[1], 0);
        return;
    }
    // Eleven bytes are the indicator word and the date; the padding byte is not compared.
    std::vector<uint8_t> got(o.top.begin(), o.top.begin() + 11);
    std::vector<uint8_t> want(c.result.begin(), c.result.begin() + 11);
    EXPECT_EQ(got, want);
}

// Century and year are stored plus 100, hour, minute and second plus 1, so this is 31 January 2024
// at midnight.
const std::vector<uint8_t> JAN31 = {120, 124, 1, 31, 1, 1, 1};

// Half a day is 0xC0, 51, the digit 50 in the hundredths: midnight on the 31st less 0.5 is noon on
// the 30th, stored as hour 13. February has no 31st, so adding a month gives its last day, the
// 29th in 2024.
INSTANTIATE_TEST_SUITE_P(
    Vectors, DateArithmetic,
    ::testing::Values(
        DateCase{"AddDay", date(JAN31), QOP_DATE_ADD, number({0xC1, 2}), false, date({120, 124, 2, 1, 1, 1, 1})},
        DateCase{"AddDayReversed", date(JAN31), QOP_DATE_ADD_R, number({0xC1, 2}), true,
                 date({120, 124, 2, 1, 1, 1, 1})},
        DateCase{"SubHalfDay", date(JAN31), QOP_DATE_SUB, number({0xC0, 51}), false, date({120, 124, 1, 30, 13, 1, 1})},
        DateCase{"AddMonthsToLeapFebruary", date(JAN31), QOP_ADD_MONTHS, number({0xC1, 2}), false,
                 date({120, 124, 2, 29, 1, 1, 1})},
        DateCase{"LastDay", date({120, 124, 2, 10, 1, 1, 1}), QOP_LAST_DAY, {}, false, date({120, 124, 2, 29, 1, 1, 1})},
        DateCase{"NullDate", date(JAN31, true), QOP_DATE_ADD, number({0xC1, 2}), false, {0xFF}},
        DateCase{"NullDays", date(JAN31), QOP_DATE_ADD, null_number(), false, {0xFF}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Dates, CompareAndDifference)
{
    Assembler a;
    a.enter();
    push_date(a, date({120, 124, 2, 1, 1, 1, 1}));
    push_date(a, date(JAN31));
    a.op(QOP_DATE_CMP);
    Outcome o = run_code(a, 0);
    EXPECT_EQ(o.condition, 4);

    Assembler d;
    d.enter();
    reserve_number_slot(d, 0);
    push_date(d, date(JAN31));
    // The difference is top minus below. From 31 January to 2 March 2024 is 29 + 2 = 31 days,
    // stored as the digit 32; the other push order would give a negative number.
    push_date(d, date({120, 124, 3, 2, 1, 1, 1}));
    d.op(QOP_DATE_DIFF);
    Outcome r = run_code(d, 32);
    ASSERT_EQ(r.state, PEI_FINISHED) << r.check;
    std::vector<uint8_t> stored(r.top.begin() + 8, r.top.begin() + 12);
    EXPECT_EQ(stored, (std::vector<uint8_t>{0, 0, 2, 0xC1}));  // 31 days
    EXPECT_EQ(r.top[12], 32);
}

TEST(Packages, FirstReferenceElaboratesAndRunsTheInstructionAgain)
{
    RuntimeSession rs;
    // A's elaboration stores 55 in its package data at P+40.
    Assembler pa;
    // Only this code puts 55 at P+40, so B can read it only after A has been elaborated.
    pa.op(QOP_ELABORATE).u32(64).u32(64).u16(0).push_word(55).op(QOP_STORE).u8(0x60 | 0x08 | 5).u8(40);
    pa.op(QOP_END_ELABORATION);
    library_unit *pkg = rs.unit("A", pa.finish(), {}, {}, false);
    Assembler b;
    // The index 4 adds to the displacement 36 and gives 40, where A stores 55. The load is what
    // first refers to A, so the index must still be on the stack when the load runs again after
    // the elaboration; without it the address would be another.
    b.enter().push_word(4).op(QOP_LOAD).u8(64).u8(0x60 | 0x08 | 7).u8(0).u8(36).op(QOP_TO_HOST);
    std::vector<uint8_t> constants = b.constants;
    library_unit *u = rs.unit("B", b.finish(), {0}, constants);
    qro_guarded(rs.s, 0, [&] { return scmaux(rs.s, u->slot, pkg->slot); });
    execution_record *er = peiacs(rs.s);
    ASSERT_EQ(peiics(rs.s, er, u, 0), 0);
    ASSERT_EQ(peirrc(rs.s, er), PEI_FINISHED) << rs.s->check << " " << peigex(rs.s, er);
    EXPECT_EQ(qro_guarded(rs.s, 0, [&] {
        EXPECT_EQ(qrm_get32(er, er->sp), 55);  // the index 4 was popped once, after elaboration
        return 1;
    }), 1);
    peidcs(rs.s, er);
}

}  // namespace
