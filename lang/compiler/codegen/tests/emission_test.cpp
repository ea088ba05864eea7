// Tests of the code generator's emission layer: the bytes written for address operands,
// small integers, jumps and their fixups, line markers and table-driven operations, the
// instruction table's rows and checks, and the type sizes, each as a table of vectors. Every
// jump written here is also decoded by the interpreter's own operand reader (the shared
// instruction table) to show that both sides agree on the target.
#include "codegen/codegen_internal.h"
#include "instruction_set.h"
#include "quarro_session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Emission : ::testing::Test {
    TestSession t{false};
    cog_state st;
    cog_block bc;

    Emission()
    {
        st.s = t.s;
        st.unit_slot = 1;
    }
    Bytes take()
    {
        Bytes out = st.code;
        st.code.clear();
        bc = cog_block{};
        return out;
    }
    int32_t check(const std::function<void()> &f) { return check_of(t.s, f); }
};

TEST_F(Emission, AddressOperandsTakeTheSmallestOffsetWidth)
{
    struct Case {
        uint32_t offset;
        uint8_t area;
        Bytes bytes;
    } cases[] = {
        {0, AREA_LOCAL, {98}},
        {200, AREA_LOCAL, {106, 200}},
        {255, AREA_PARAM, {105, 255}},
        {300, AREA_LOCAL, {114, 1, 44}},
        {65535, AREA_POOL, {118, 255, 255}},
        {70000, AREA_LOCAL, {122, 0, 1, 0x11, 0x70}},
        {4, AREA_STATIC, {109, 4}},
    };
    for (const Case &c : cases) {
        cogopd(st, c.offset, c.area);
        EXPECT_EQ(take(), c.bytes) << c.offset;
        EXPECT_EQ(cogdsc(c.offset, c.area), c.bytes[0]);
    }
}

TEST_F(Emission, SmallIntegersAndPoolConstants)
{
    struct Case {
        int64_t n;
        Bytes bytes;
        Bytes pool;
    } cases[] = {
        {0, {71}, {}},
        {1, {2, 1}, {}},
        {63, {2, 63}, {}},
        {64, {3, 102}, {64, 0, 0, 0}},
        {-1, {3, 102}, {255, 255, 255, 255}},
    };
    for (const Case &c : cases) {
        st.pool.clear();
        cogint(st, bc, c.n);
        EXPECT_EQ(bc.depth, 1) << c.n;
        EXPECT_EQ(take(), c.bytes) << c.n;
        EXPECT_EQ(st.pool, c.pool) << c.n;
    }
    // A second pool constant lands at the next 4-byte item.
    st.pool.clear();
    cogint(st, bc, 100);
    cogint(st, bc, 1000);
    EXPECT_EQ(take(), (Bytes{3, 102, 3, 110, 4}));
}

// The target the interpreter computes for a jump at `at`, by the shared operand layout.
uint32_t decoded_target(const Bytes &code, uint32_t at)
{
    const qro_instruction &row = qro_instruction_of(code[at]);
    int32_t length = qro_operand_length(code.data() + at, static_cast<uint32_t>(code.size() - at));
    uint32_t after = at + 1 + static_cast<uint32_t>(length);
    if (row.format == QOF_REL8)
        return after + code[at + 1] - 128;
    // A leave-blocks jump counts from the end of its 2-byte field, before its count byte.
    if (row.format == QOF_LEAVE)
        after = at + 3;
    uint32_t r = static_cast<uint32_t>(code[at + 1]) << 8 | code[at + 2];
    return after + r - 32768;
}

TEST_F(Emission, BackwardJumpsUseTheShortFormWhileItReaches)
{
    // From an opcode at `from` back to 0: -128 counted from the end of the 2-byte form is the
    // last displacement that fits a byte.
    struct Case {
        uint32_t from;
        uint8_t opcode;
    } cases[] = {{0, 247}, {126, 247}, {127, 255}, {30000, 255}};
    for (const Case &c : cases) {
        st.code.assign(c.from, 240);
        cog_jump_back(st, bc, 0);
        Bytes code = take();
        ASSERT_EQ(code[c.from], c.opcode) << c.from;
        EXPECT_EQ(decoded_target(code, c.from), 0u) << c.from;
    }
}

TEST_F(Emission, ForwardJumpsAreResolvedThroughTheirFixupLists)
{
    cog_fixups list;
    cogint(st, bc, 1);
    cogins(st, bc, 71);
    cogjmp(st, bc, list, 234, false, false);       // on mask 2, also on null
    cogjmp(st, bc, list, 234, true, false);        // negated: mask 5
    cogjmp(st, bc, list, 234, false, true);        // flipped: not on null
    cogjmp(st, bc, list, 255, false, false);
    EXPECT_EQ(st.code[3], 234);
    EXPECT_EQ(st.code[6], 237);
    EXPECT_EQ(st.code[9], 250);
    EXPECT_EQ(st.code[12], 255);
    EXPECT_EQ(st.code[4], 0);  // unresolved
    st.code.push_back(183);
    cogfix(st, list);
    EXPECT_TRUE(list.empty());
    Bytes code = take();
    for (uint32_t at : {3u, 6u, 9u, 12u})
        EXPECT_EQ(decoded_target(code, at), 16u) << at;
    // A leave-blocks jump resolved by its opcode's offset.
    st.code = {194, 0, 0, 1, 183, 183};
    cogpat(st, 6, 0);
    EXPECT_EQ(decoded_target(st.code, 0), 6u);
}

TEST_F(Emission, LineMarkersAreSharedAndMovedForward)
{
    coglin(st, 5);
    coglin(st, 5);  // same line: nothing
    EXPECT_EQ(take(), (Bytes{195, 0, 5}));
    st.line_written = false;
    coglin(st, 10);
    coglin(st, 12);  // nothing written in between: the marker moves on
    EXPECT_EQ(st.code, (Bytes{195, 0, 12}));
    cogins(st, bc, 71);
    coglin(st, 12);  // an instruction since, same line: nothing
    coglin(st, 13);
    EXPECT_EQ(take(), (Bytes{195, 0, 12, 71, 195, 0, 13}));
    // A remembered marker that is not one is an internal error.
    st.line_written = true;
    st.last_line = 0;
    st.code = {71, 71, 71, 71};
    EXPECT_EQ(check([&] { coglin(st, 20); }), 30977);
}

TEST_F(Emission, TheInstructionTableAnswersRowsAndRefusesTheRest)
{
    struct Case {
        int32_t row, field, value;
    } cases[] = {
        {91, 9, 32767}, {145, 9, 7},   {204, 9, 3},    {71, 9, 1},     {180, 9, -1},  {101, 9, -6},
        {0, 7, 0},      {0, 8, 3},     {3, 5, 3},      {4, 5, 1},      {9, 8, 3},     {10, 8, 1},
        {13, 4, 2},     {26, 7, 26},   {28, 4, 2},     {47, 8, 8},     {51, 8, 7},    {60, 9, 32767},
        {256, 4, 256},  {257, 7, 257}, {262, 0, 23},   {264, 3, 513},  {265, 0, 32},  {53, 8, 8},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cogitb(t.s, c.row, c.field), c.value) << c.row << "." << c.field;
    struct Refused {
        int32_t row, field, check;
    } refused[] = {{36, 0, 32003}, {36, 9, 32003}, {266, 0, 32002}, {0, 10, 32001}, {200, 9, 32003},
                   {202, 9, 32003}, {71, 0, 32003}};
    for (const Refused &r : refused)
        EXPECT_EQ(check([&] { cogitb(t.s, r.row, r.field); }), r.check) << r.row << "." << r.field;
}

TEST_F(Emission, StackDepthFollowsTheTableAndVariableEffectsWaitForTheirWriter)
{
    cogint(st, bc, 5);
    cogins(st, bc, 71);
    cogins(st, bc, 71);
    cogins(st, bc, 187);
    EXPECT_EQ(bc.depth, 4);
    cogins(st, bc, 220);  // compare two integer pairs
    EXPECT_EQ(bc.depth, 0);
    EXPECT_EQ(bc.max_depth, 4u);
    cogins(st, bc, 185);  // reserve: variable effect
    EXPECT_TRUE(bc.stack_unknown);
    EXPECT_EQ(check([&] { cogins(st, bc, 71); }), 32004);
    cog_adjust(st, bc, 2, 30686);
    EXPECT_FALSE(bc.stack_unknown);
    cog_block empty;
    EXPECT_EQ(check([&] { cogins(st, empty, 180); }), 32086);
}

TEST_F(Emission, OperationsAddressTheirObjectByLevelAndIndicator)
{
    cog_var local;
    local.unit = 1;
    local.area = AREA_LOCAL;
    local.offset = 40;
    local.cls = CLS_INTEGER;
    // Row 256 loads value and indicator of an integer: opcode 0 + class on the value (past
    // the indicator word), then opcode 2 on the indicator.
    cogopr(st, bc, 256, 1, 0, 0, &local, 0, nullptr);
    EXPECT_EQ(take(), (Bytes{3, 106, 44, 2, 106, 40}));
    // Row 257 stores them back: the indicator on top first, then the value.
    cogopr(st, bc, 256, 1, 0, 0, &local, 0, nullptr);
    cogopr(st, bc, 257, 1, 0, 0, &local, 0, nullptr);
    EXPECT_EQ(take(), (Bytes{3, 106, 44, 2, 106, 40, 8, 106, 40, 9, 106, 44}));
    // An object two levels up: area 4 and, before the offset, one byte of levels minus one.
    bc.level = 3;
    local.level = 1;
    cogopr(st, bc, 264, 1, 0, 0, &local, 0, nullptr);
    EXPECT_EQ(take(), (Bytes{32, 108, 1, 40}));
    // Row 263 loads a boolean and tests it in place; a slot without indicator skips the test.
    bc.level = 1;
    cogopr(st, bc, 263, 1, 0, 0, &local, 0, nullptr);
    EXPECT_EQ(take(), (Bytes{3, 106, 44, 29, 106, 40}));
    bc.level = 1;
    local.no_indicator = true;
    cogopr(st, bc, 263, 1, 0, 0, &local, 0, nullptr);
    EXPECT_EQ(take(), (Bytes{3, 106, 40}));
    // Value counts must match the row.
    EXPECT_EQ(check([&] { cogopr(st, bc, 256, 2, 0, 0, &local, 0, &local); }), 30505);
}

TEST_F(Emission, UntranslatableNodesAbandonWithTheirText)
{
    bool abandoned = false;
    try {
        cogbad(st, "statement", 0);
    } catch (const cog_abandon &) {
        abandoned = true;
    }
    EXPECT_TRUE(abandoned);
    ASSERT_FALSE(t.host.messages.empty());
    EXPECT_EQ(t.host.messages.back().number, 1);
    EXPECT_EQ(t.host.messages.back().kind, -2);
}

TEST_F(Emission, SlotSizesOfTypes)
{
    int32_t slot = 0;
    ASSERT_EQ(check([&] {
                  slot = scmalu(t.s);
                  scmilu(t.s, slot);
              }),
              0);
    TreeBuilder tb(t.s, slot);
    auto literal = [&](const char *text) {
        uint32_t n = tb.node(D_NUMERIC_LITERAL);
        tb.set_text(n, ptaa2b(L_NUMREP), text);
        return n;
    };
    auto range = [&](uint32_t first, uint32_t second) {
        uint32_t r = tb.node(D_RANGE);
        if (first)
            tb.set_node(r, ptaa2b(A_EXP1), first);
        if (second)
            tb.set_node(r, ptaa2b(A_EXP2), second);
        return r;
    };
    uint32_t number = tb.node(D_NUMBER_TYPE), character = tb.node(D_CHAR_TYPE), date = tb.node(D_DATE_TYPE),
             integer = tb.node(D_INTEGER), boolean = tb.node(DS_ENUM_LITERAL);
    struct Case {
        uint32_t type, constraint, size;
    } cases[] = {
        {number, 0, 33},
        {number, number, 33},
        {number, range(literal("10"), literal("2")), 18},
        {number, range(literal("5"), literal("3")), 16},
        {number, range(0, literal("7")), 17},
        {character, 0, 13},
        {character, character, 267},
        {character, range(0, literal("10")), 22},
        {date, 0, 11},
        {integer, 0, 8},
        {boolean, 0, 8},
        {tb.node(D_NULL_ACCESS), 0, 12},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cogsiz(t.s, c.type, c.constraint), c.size) << c.type;
    EXPECT_EQ(check([&] { cogsiz(t.s, tb.node(D_BLOCK), 0); }), 30612);
    EXPECT_EQ(check([&] { cogcls(t.s, tb.node(D_BLOCK)); }), 30513);

    // A constrained subtype gives its type mark and its constraint.
    uint32_t constrained = tb.node(D_CONSTRAINED);
    uint32_t r = range(literal("10"), literal("2"));
    tb.set_node(constrained, 3, number);
    tb.set_node(constrained, 5, r);
    uint32_t constraint = 0;
    EXPECT_EQ(cogtyp(t.s, constrained, &constraint), number);
    EXPECT_EQ(constraint, r);
    EXPECT_EQ(cogtyp(t.s, date, &constraint), date);
    EXPECT_EQ(constraint, 0u);

    // Packed precision and scale of a number subtype.
    cogpsc(st, bc, r);
    cogpsc(st, bc, number);
    EXPECT_EQ(take(), (Bytes{3, 102, 71}));
    int32_t packed;
    std::memcpy(&packed, st.pool.data(), 4);
    EXPECT_EQ(packed, 10 * 65536 + 2);
}

}  // namespace
