// Sessions and execution records: opening with each interface version, preparing entries,
// stopping and aborting runs, reuse checks, and the internal-error exit of the pei entries.
#include "runtime_host.h"

#include <gtest/gtest.h>

namespace {

TEST(Session, VersionZeroReadsNoExtras)
{
    RuntimeSession rs(0, nullptr);
    EXPECT_EQ(rs.session.interface_version, 0u);
    EXPECT_STREQ(rs.units.facility, "QRO");
    EXPECT_NE(rs.session.language, nullptr);
}

TEST(Session, ExtrasByVersion)
{
    psi_extras extras{nullptr, 0, nullptr, "XYZ"};
    {
        RuntimeSession rs(10036, &extras);
        EXPECT_STREQ(rs.units.facility, "XYZ");
    }
    {
        RuntimeSession rs(10022, &extras);
        EXPECT_STREQ(rs.units.facility, "QRO");
    }
}

TEST(Session, MissingEntryIsProgramError)
{
    RuntimeSession rs;
    Assembler a;
    library_unit *u = rs.unit("T", a.enter().op(QOP_RETURN).u8(0).finish());
    execution_record *er = peiacs(rs.s);
    EXPECT_EQ(peiics(rs.s, er, u, 5), 3);
    EXPECT_EQ(peigex(rs.s, er), QRO_PROGRAM_ERROR);
    EXPECT_EQ(peiics(rs.s, er, u, 0), 0);
    EXPECT_EQ(peirrc(rs.s, er), PEI_FINISHED);
    // A finished record may be prepared and run again.
    EXPECT_EQ(peiics(rs.s, er, u, 0), 0);
    EXPECT_EQ(peirrc(rs.s, er), PEI_FINISHED);
    peidcs(rs.s, er);
}

TEST(Session, StopResumeAndAbort)
{
    RuntimeSession rs;
    rs.host.ops.statement_hook = [](runtime_session *s, void *, execution_record *er) -> int32_t {
        peisef(s, er);
        return 0;
    };
    Assembler a;
    a.enter().line(1).line(2).op(QOP_RETURN).u8(0);
    library_unit *u = rs.unit("T", a.finish());
    execution_record *er = peiacs(rs.s);
    ASSERT_EQ(peiics(rs.s, er, u, 0), 0);
    EXPECT_EQ(peirrc(rs.s, er), PEI_STOPPED);
    EXPECT_EQ(peirrc(rs.s, er), PEI_STOPPED);
    EXPECT_EQ(peiabo(rs.s, er), PEI_UNHANDLED);
    EXPECT_EQ(peigex(rs.s, er), QRO_EXCEPTION_ABORT);
    EXPECT_TRUE(rs.host.texts(0).empty());
    // Not stopped: nothing happens.
    EXPECT_EQ(peiabo(rs.s, er), 0);
    peidcs(rs.s, er);
}

TEST(Session, ReuseWithARegisteredHandlerIsAnInternalCheck)
{
    RuntimeSession rs;
    Assembler a;
    a.enter().op(QOP_ENTER_BLOCK).u16(0).push_word(1).op(QOP_ADD_HANDLER).rel16("h").op(QOP_TO_HOST);
    a.label("h").op(QOP_TO_HOST);
    library_unit *u = rs.unit("T", a.finish());
    execution_record *er = peiacs(rs.s);
    ASSERT_EQ(peiics(rs.s, er, u, 0), 0);
    ASSERT_EQ(peirrc(rs.s, er), PEI_FINISHED);
    EXPECT_EQ(peiics(rs.s, er, u, 0), 1);
    EXPECT_EQ(rs.s->check, 54906);
    peidcs(rs.s, er);
}

TEST(Session, InternalErrorValuesOfTheEntries)
{
    RuntimeSession rs;
    Assembler a;
    library_unit *u = rs.unit("T", a.enter().op(QOP_RETURN).u8(0).finish());
    EXPECT_EQ(peiics(rs.s, nullptr, u, 0), 1);
    EXPECT_EQ(rs.s->check, 54902);
    EXPECT_EQ(peigex(rs.s, nullptr), -QRO_PROGRAM_ERROR);
    EXPECT_EQ(peirrc(rs.s, nullptr), 1);
}

TEST(Session, UnknownOpcodeSendsItsMessageAndRaisesProgramError)
{
    RuntimeSession rs;
    std::vector<uint8_t> code;
    {
        Assembler a;
        code = a.enter().finish();
    }
    code.push_back(36);
    code.push_back(0);  // opcodes below 63 read an operand specifier first
    library_unit *u = rs.unit("T", code);
    RunResult r = run_unit(rs, u);
    EXPECT_EQ(r.state, PEI_UNHANDLED);
    EXPECT_EQ(r.exception, QRO_PROGRAM_ERROR);
    ASSERT_FALSE(rs.host.texts(5).empty());
    EXPECT_EQ(rs.host.texts(5)[0], "unknown opcode: 36\n");
}

TEST(Session, RunningOffTheCodeIsAnInternalCheck)
{
    RuntimeSession rs;
    Assembler a;
    library_unit *u = rs.unit("T", a.enter().op(QOP_NOP).finish());
    execution_record *er = peiacs(rs.s);
    ASSERT_EQ(peiics(rs.s, er, u, 0), 0);
    EXPECT_EQ(peirrc(rs.s, er), 1);
    EXPECT_EQ(rs.s->check, QRT_CHECK_CODE_END);
    peidcs(rs.s, er);
}

}  // namespace
