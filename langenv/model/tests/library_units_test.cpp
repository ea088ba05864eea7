// Walking m-code: instruction lengths, the line of a position and executable lines.
#include "model_fixture.h"
#include "quarro_engine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Walk : ::testing::Test {
    ca_context *c = caxcreate(nullptr);
    ~Walk() override { caxdestroy(c); }
    uint32_t length(std::vector<uint8_t> bytes, uint32_t *n)
    {
        dep_code code{bytes.data(), static_cast<uint32_t>(bytes.size())};
        return depluinstrlen(c, &code, 0, n);
    }
};

} // namespace

TEST_F(Walk, InstructionLengths)
{
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        uint32_t length;
    } cases[] = {
        {"no operands", {120}, 1},
        {"mode below 0x40", {5, 0x10}, 2},
        {"mode 0x69", {5, 0x69, 0}, 3},
        {"mode with a 2-byte field and a high 6", {5, 0xD0, 0, 0, 0, 0}, 2 + 2 + 2},
        {"escaped mode", {5, 0x40, 0x1B, 0, 0, 0, 0, 0}, 3 + 4 + 1},
        {"line instruction", {195, 0, 12}, 3},
        {"four operand bytes", {91, 1, 2, 3, 4}, 5},
        {"ten operand bytes", {138, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 11},
        {"counted table", {164, 0, 2, 9, 9}, 5},
        {"table of tens", {190, 0, 3}, 1 + 2 + 30},
    };
    for (const Case &k : cases) {
        std::vector<uint8_t> bytes = k.bytes;
        bytes.resize(40, 0);
        uint32_t n = 0;
        EXPECT_EQ(length(bytes, &n), 0u) << k.what;
        EXPECT_EQ(n, k.length) << k.what;
    }
    uint32_t n = 0;
    EXPECT_EQ(length({36, 0}, &n), DEPLU_ERR_OPCODE);
    EXPECT_EQ(length({248}, &n), DEPLU_ERR_OPCODE);
    // Operands that would lie past the end of the code are not read.
    EXPECT_EQ(length({190}, &n), DEPLU_ERR_OPCODE);
    EXPECT_EQ(length({5}, &n), DEPLU_ERR_OPCODE);
}

TEST_F(Walk, LineOfAPositionAndExecutableLines)
{
    std::vector<uint8_t> bytes = {195, 0, 12, 120, 120, 195, 0, 14, 120};
    dep_code code{bytes.data(), static_cast<uint32_t>(bytes.size())};
    uint32_t line = 0;
    EXPECT_EQ(deplupcline(c, &code, 3, &line), 0u);
    EXPECT_EQ(line, 12u);
    EXPECT_EQ(deplupcline(c, &code, 8, &line), 0u);
    EXPECT_EQ(line, 14u);
    EXPECT_EQ(deplupcline(c, &code, 0, &line), DEPLU_ERR_POSITION);
    EXPECT_EQ(deplupcline(c, &code, 9, &line), DEPLU_ERR_POSITION);
    dep_code none{nullptr, 0};
    EXPECT_EQ(deplupcline(c, &none, 1, &line), DEPLU_ERR_NO_CODE);
    int32_t executable = -1;
    EXPECT_EQ(depluexecutable(c, &code, 14, &executable), 0u);
    EXPECT_EQ(executable, 1);
    EXPECT_EQ(depluexecutable(c, &code, 13, &executable), 0u);
    EXPECT_EQ(executable, 0);
    EXPECT_EQ(depluexecutable(c, &code, 0, &executable), 0u);
    EXPECT_EQ(executable, 0);
}

TEST(LibraryUnits, LookupRefusesZeroThePastTheEndAndFreeUnits)
{
    ModelSession m;
    EXPECT_EQ(deplulookup(m.context, m.session, 0), nullptr);
    EXPECT_NE(deplulookup(m.context, m.session, 1), nullptr);
    EXPECT_EQ(deplulookup(m.context, m.session, m.session->units->count), nullptr);
    depcx_request q{};
    q.mask0 = DEPCX_MASK1_PRESENT;
    q.mask1 = 1u << 3;
    depcxget(m.session, &q);
    depns_request r{};
    r.mask = 0x5;
    r.name = const_cast<char *>("DOC");
    r.parent = q.root_namespace;
    dep_namespace *doc = depnscreate(m.context, m.session, &r);
    depns_request lib{};
    lib.mask = 0x80;
    depnsget(m.context, doc, &lib);
    const int32_t number = lib.runtime_library->slot;
    EXPECT_EQ(deplulookup(m.context, m.session, number), lib.runtime_library);
    depnsdestroy(m.context, doc);
    EXPECT_EQ(deplulookup(m.context, m.session, number), nullptr);
}

TEST(LibraryUnits, BuiltinNamesAndKinds)
{
    ModelSession m;
    const char *name = nullptr;
    uint32_t kind = 0;
    EXPECT_EQ(deplubuiltin(m.context, m.session, 0, &name, &kind), 0u);
    EXPECT_STREQ(name, "STANDARD");
    EXPECT_EQ(kind, DEP_KIND_ANY_SPEC);
    EXPECT_EQ(deplubuiltin(m.context, m.session, 1, &name, &kind), 0u);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(kind, DEP_KIND_UNKNOWN);
}
