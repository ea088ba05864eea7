// Exceptions: the number mappings, handler choice between a number and OTHERS, cleanup code
// on the way out, and the exact text of the unhandled-exception report with its lines.
#include "runtime_session.h"

#include <gtest/gtest.h>

namespace {

TEST(Mapping, ExceptionNumbersAndSqlCodes)
{
    // Exception to SQL code: 1403 gives 100, 1 and 6502 give their negatives, and both a
    // user-defined number (1000001) and a negative one (-20) give 1.
    EXPECT_EQ(coxeno(nullptr, 1403), 100);
    EXPECT_EQ(coxeno(nullptr, 1), -1);
    EXPECT_EQ(coxeno(nullptr, 1000001), 1);
    EXPECT_EQ(coxeno(nullptr, -20), 1);
    EXPECT_EQ(coxeno(nullptr, 6502), -6502);
    // The way back takes 100 or a negative code. Codes that stand for no exception give -1: 5, 0,
    // a user-defined number's negative, and -1403, because the code of 1403 is 100.
    EXPECT_EQ(coxeni(100), 1403);
    EXPECT_EQ(coxeni(-1), 1);
    EXPECT_EQ(coxeni(-1403), -1);
    EXPECT_EQ(coxeni(5), -1);
    EXPECT_EQ(coxeni(0), -1);
    EXPECT_EQ(coxeni(-1000001), -1);
    EXPECT_EQ(coxeni(-6502), 6502);
}

TEST(Mapping, PredefinedNames)
{
    // NO_DATA_FOUND is found from its negative number and from its SQL code too; a number with no
    // name, here 6503, gives null.
    EXPECT_STREQ(peigxn(nullptr, -1403), "NO_DATA_FOUND");
    EXPECT_STREQ(peigxn(nullptr, 100), "NO_DATA_FOUND");
    EXPECT_STREQ(peigxn(nullptr, 6511), "CURSOR_ALREADY_OPEN");
    EXPECT_STREQ(peigxn(nullptr, 1476), "ZERO_DIVIDE");
    EXPECT_EQ(peigxn(nullptr, 6503), nullptr);
    // Every listed number answers its own name: two names given one number would hand the
    // second the first one's name.
#define QRO_EXCEPTION(name, number) EXPECT_STREQ(peigxn(nullptr, number), #name) << number;
#define QRO_EXCEPTION_NUMBER QRO_EXCEPTION
#include "qro_exceptions.def"
#undef QRO_EXCEPTION_NUMBER
#undef QRO_EXCEPTION
}

// A block with handlers for `outer` (outer block) and `inner` (inner block) raising `raised`:
// the stack top tells which handler ran (1 outer, 2 inner).
int32_t handled_by(int32_t outer, int32_t inner, int32_t raised)
{
    RuntimeSession rs;
    Assembler a;
    a.enter();
    // A zero operand of ENTER_BLOCK means a block without cleanup code. The exception number goes
    // on the stack first, and ADD_HANDLER ties it to the label's code.
    a.op(QOP_ENTER_BLOCK).u16(0).push_word(outer).op(QOP_ADD_HANDLER).rel16("outer");
    a.op(QOP_ENTER_BLOCK).u16(0).push_word(inner).op(QOP_ADD_HANDLER).rel16("inner");
    a.push_word(raised).op(QOP_RAISE);
    a.label("inner").push_word(2).op(QOP_TO_HOST);
    a.label("outer").push_word(1).op(QOP_TO_HOST);
    std::vector<uint8_t> constants = a.constants;
    library_unit *u = rs.unit("T", a.finish(), {0}, constants);
    execution_record *er = peiacs(rs.s);
    peiics(rs.s, er, u, 0);
    int32_t state = peirrc(rs.s, er);
    // Stays -1 when the run did not finish, so an unhandled raise cannot pass for either handler.
    int32_t which = -1;
    if (state == PEI_FINISHED)
        qro_guarded(rs.s, 0, [&] { return which = qrm_get32(er, er->sp); });
    peidcs(rs.s, er);
    return which;
}

TEST(Handlers, OthersInAnInnerBlockWinsOverTheNumberOutside)
{
    // The search goes from the inner block outwards and takes the first match. In the third case
    // the inner 6502 does not match 1403, so the outer handler runs and gives 1; in the others the
    // inner block matches, by number or by OTHERS.
    EXPECT_EQ(handled_by(1403, QRO_EXCEPTION_OTHERS, 1403), 2);
    EXPECT_EQ(handled_by(QRO_EXCEPTION_OTHERS, 1403, 1403), 2);
    EXPECT_EQ(handled_by(1403, 6502, 1403), 1);
    EXPECT_EQ(handled_by(6502, 1403, 1403), 2);
}

TEST(Report, UnhandledAcrossTwoUnitsGivesTwoLines)
{
    RuntimeSession rs;
    rs.host.connection = 7;
    rs.host.error_texts[6502] = "QDB-06502: numeric or value error\n";
    // P: raises VALUE_ERROR at line 7. Q: calls P at line 3.
    Assembler p;
    // INT32_MAX + 1 overflows in the ADD, which raises VALUE_ERROR, so P's RETURN is not reached.
    p.enter().line(7).push_int(INT32_MAX).push_int(1).op(QOP_ADD).op(QOP_RETURN).u8(0);
    library_unit *pu = rs.unit("P", p.finish(), {0}, p.constants);
    Assembler q;
    q.enter().line(3).op(QOP_CALL_EXTERNAL).u16(0).op(QOP_RELOAD).op(QOP_RETURN).u8(0);
    library_unit *qu = rs.unit("Q", q.finish(), {0}, q.constants);
    // Q's CALL_EXTERNAL names its callee only by the operand 0, so P is tied to Q by their slots
    // before the run.
    qro_guarded(rs.s, 0, [&] {
        int32_t position = scmado(rs.s, qu->slot, pu->slot);
        scmacx(rs.s, qu->slot, pu->slot, 0);
        return position;
    });
    RunResult r = run_unit(rs, qu);
    EXPECT_EQ(r.state, PEI_UNHANDLED);
    EXPECT_EQ(r.exception, QRO_VALUE_ERROR);
    // Only messages of kind 0 make up the report; the unit where the raise happened comes first
    // and its caller follows.
    std::vector<HostMessage> reports;
    for (const auto &m : rs.host.messages)
        if (m.kind == 0)
            reports.push_back(m);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].text,
              "Unhandled exception QDB-06502: numeric or value error\nwhich was raised in a statement starting at "
              "line 7 of P");
    EXPECT_EQ(reports[0].line, 7);
    EXPECT_EQ(reports[1].text, "called from statement starting at line 3 of Q");
    EXPECT_EQ(reports[1].line, 3);
}

TEST(Report, NumberFormsWithoutADatabase)
{
    struct Case {
        int32_t raised;
        const char *text;
    };
    // The form depends on the number: 1476 is shown as it is, -20 as SQL code 1, 1000001 lies
    // above QRO_USER_EXCEPTION_BASE and gets no number, and 20000, the first application error,
    // gets no description at all.
    const Case cases[] = {
        {QRO_ZERO_DIVIDE, "Unhandled exception  1476: QUENDAL error which was raised in a statement starting at line 4 of T"},
        {-20, "Unhandled exception  1: non-QUENDAL exception which was raised in a statement starting at line 4 of T"},
        {1000001, "Unhandled exception  <user-defined exception>\nwhich was raised in a statement starting at line 4 of T"},
        {20000, "Unhandled exception which was raised in a statement starting at line 4 of T"},
    };
    for (const Case &c : cases) {
        // Each case has a session of its own, since the host collects messages and exactly one is
        // expected.
        RuntimeSession rs;
        Assembler a;
        a.enter().line(4).push_word(c.raised).op(QOP_RAISE);
        library_unit *u = rs.unit("T", a.finish(), {0}, a.constants);
        RunResult r = run_unit(rs, u);
        EXPECT_EQ(r.state, PEI_UNHANDLED);
        EXPECT_EQ(r.exception, c.raised);
        std::vector<std::string> texts = rs.host.texts(0);
        ASSERT_EQ(texts.size(), 1u) << c.raised;
        EXPECT_EQ(texts[0], c.text);
    }
}

TEST(Report, CleanupCodeRunsOnTheWayOut)
{
    RuntimeSession rs;
    Assembler a;
    // The block's cleanup code stores 5 into B+40 and continues unwinding; the outer block's
    // OTHERS handler then reads B+40.
    a.enter().op(QOP_ENTER_BLOCK).u16(0).push_word(QRO_EXCEPTION_OTHERS).op(QOP_ADD_HANDLER).rel16("handler");
    // This block has cleanup code but no handler: the raise runs the cleanup, and
    // CONTINUE_UNWINDING carries the exception on to the outer OTHERS.
    a.op(QOP_ENTER_BLOCK).rel16("cleanup").push_word(QRO_VALUE_ERROR).op(QOP_RAISE);
    a.label("cleanup").push_word(5).op(QOP_STORE).u8(106).u8(40).op(QOP_CONTINUE_UNWINDING);
    a.label("handler").op(QOP_LOAD).u8(106).u8(40).op(QOP_TO_HOST);
    library_unit *u = rs.unit("T", a.finish(), {0}, a.constants);
    execution_record *er = peiacs(rs.s);
    peiics(rs.s, er, u, 0);
    ASSERT_EQ(peirrc(rs.s, er), PEI_FINISHED) << rs.s->check;
    // The guarded call answers its 0 when a check ends it early, so comparing with 1 proves that
    // the inner expectation ran.
    EXPECT_EQ(qro_guarded(rs.s, 0, [&] {
        EXPECT_EQ(qrm_get32(er, er->sp), 5);
        return 1;
    }), 1);
    peidcs(rs.s, er);
    EXPECT_TRUE(rs.host.texts(0).empty());
}

}  // namespace

namespace {

TEST(Handlers, ARaiseInsideAHandlerGoesToTheOuterBlock)
{
    RuntimeSession rs;
    Assembler a;
    // The inner handler raises again: the outer block's handler must see it (1), and the
    // inner one must not catch its own raise.
    a.enter();
    a.op(QOP_ENTER_BLOCK).u16(0).push_word(QRO_EXCEPTION_OTHERS).op(QOP_ADD_HANDLER).rel16("outer");
    a.op(QOP_ENTER_BLOCK).u16(0).push_word(QRO_EXCEPTION_OTHERS).op(QOP_ADD_HANDLER).rel16("inner");
    a.push_word(QRO_VALUE_ERROR).op(QOP_RAISE);
    // If the inner handler could still catch here, this raise would come back to the same label
    // without end.
    a.label("inner").push_word(QRO_ZERO_DIVIDE).op(QOP_RAISE);
    a.label("outer").push_word(1).op(QOP_TO_HOST);
    library_unit *u = rs.unit("T", a.finish(), {0}, a.constants);
    execution_record *er = peiacs(rs.s);
    ASSERT_EQ(peiics(rs.s, er, u, 0), 0);
    ASSERT_EQ(peirrc(rs.s, er), PEI_FINISHED) << rs.s->check;
    EXPECT_EQ(qro_guarded(rs.s, 0, [&] {
        EXPECT_EQ(qrm_get32(er, er->sp), 1);
        return 1;
    }), 1);
    peidcs(rs.s, er);
}

TEST(Handlers, AHandlerThatRaisesItselfEnds)
{
    RuntimeSession rs;
    Assembler a;
    // No raise stands between the block's entry and the label, so the run falls into h with the
    // block open. The first raise is caught and jumps to h again; the second finds no handler left
    // and ends the run unhandled.
    a.enter().op(QOP_ENTER_BLOCK).u16(0).push_word(QRO_EXCEPTION_OTHERS).op(QOP_ADD_HANDLER).rel16("h");
    a.label("h").push_word(QRO_VALUE_ERROR).op(QOP_RAISE);
    library_unit *u = rs.unit("T", a.finish(), {0}, a.constants);
    RunResult r = run_unit(rs, u);
    EXPECT_EQ(r.state, PEI_UNHANDLED);
    EXPECT_EQ(r.exception, QRO_VALUE_ERROR);
}

TEST(Handlers, ABlockEntryOverAFrameChainThatGoesRoundEndsInACheck)
{
    // The frame's caller word made to point at the frame itself, then a block entered: the
    // search for the enclosing block must stop rather than go round for ever.
    RuntimeSession rs;
    Assembler a;
    a.enter().op(QOP_ADDRESS).u8(106).u8(0).op(QOP_STORE).u8(106).u8(0).op(QOP_ENTER_BLOCK).u16(0);
    a.op(QOP_TO_HOST);
    library_unit *u = rs.unit("T", a.finish(), {0}, a.constants);
    execution_record *er = peiacs(rs.s);
    ASSERT_EQ(peiics(rs.s, er, u, 0), 0);
    EXPECT_NE(peirrc(rs.s, er), PEI_FINISHED);
    EXPECT_EQ(rs.s->check, QRT_CHECK_BAD_HANDLE);
    peidcs(rs.s, er);
}

TEST(Handlers, ABlockExitBackToItselfReachesTheInterruptEntry)
{
    RuntimeSession rs;
    int polls = 0;
    rs.host.interrupt_flag = 1;
    // The flag is not cleared here, so the run keeps polling; the 50th poll leaves it through
    // pppjmp, whose 1 is what peirrc answers below.
    rs.host.on_interrupt = [&](runtime_session *s) {
        if (++polls == 50)
            pppjmp(s, 1);
    };
    Assembler a;
    // A jump to itself that leaves no blocks: no other instruction is reached, so the poll is the
    // one way out.
    a.enter().label("again").op(QOP_LEAVE_BLOCKS).rel16("again").u8(0);
    library_unit *u = rs.unit("T", a.finish(), {0}, a.constants);
    execution_record *er = peiacs(rs.s);
    ASSERT_EQ(peiics(rs.s, er, u, 0), 0);
    EXPECT_EQ(peirrc(rs.s, er), 1);
    EXPECT_EQ(polls, 50);
    peidcs(rs.s, er);
}

}  // namespace

namespace {

TEST(Handlers, AHandlerInTheCallingFrameCatchesWithOrWithoutCleanupCode)
{
    for (bool cleanup : {false, true}) {
        RuntimeSession rs;
        Assembler a;
        // The caller's block holds an OTHERS handler; the callee raises. With cleanup code the
        // block's cleanup stores 3 at B+40 first; the handler then reads B+40 and pushes 9.
        a.enter();
        if (cleanup)
            a.op(QOP_ENTER_BLOCK).rel16("cleanup");
        else
            a.op(QOP_ENTER_BLOCK).u16(0);
        a.push_word(QRO_EXCEPTION_OTHERS).op(QOP_ADD_HANDLER).rel16("handler");
        // The callee raises every time, so the TO_HOST behind the call would be reached only if
        // the exception got lost.
        a.op(QOP_CALL_LOCAL).u8(0).rel16("f").op(QOP_TO_HOST);
        // This code is emitted in both rounds, but nothing leads to it when the block was entered
        // with offset 0.
        a.label("cleanup").push_word(3).op(QOP_STORE).u8(106).u8(40).op(QOP_CONTINUE_UNWINDING);
        // The 9 is pushed last and the stack grows downwards, so it lies at sp and the word from
        // B+40 at sp + 4.
        a.label("handler").op(QOP_LOAD).u8(106).u8(40).push_word(9).op(QOP_TO_HOST);
        a.label("f").enter().push_word(QRO_VALUE_ERROR).op(QOP_RAISE);
        library_unit *u = rs.unit("T", a.finish(), {0}, a.constants);
        execution_record *er = peiacs(rs.s);
        ASSERT_EQ(peiics(rs.s, er, u, 0), 0);
        ASSERT_EQ(peirrc(rs.s, er), PEI_FINISHED) << rs.s->check;
        EXPECT_EQ(peigex(rs.s, er), 0);
        int32_t read = qro_guarded(rs.s, 0, [&] {
            EXPECT_EQ(qrm_get32(er, er->sp), 9) << cleanup;
            // Without cleanup code nothing has been stored at B+40, which then reads as 0.
            EXPECT_EQ(qrm_get32(er, er->sp + 4), cleanup ? 3 : 0);
            return 1;
        });
        EXPECT_EQ(read, 1) << "the handler never left its values on the stack";
        peidcs(rs.s, er);
    }
}

}  // namespace
