// Sessions and execution records: opening with each interface version, preparing entries,
// stopping and aborting runs, reuse checks, and the internal-error exit of the pei entries.
#include "runtime_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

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

TEST(Session, StandardIsLoadedOnlyWithoutOptionS)
{
    static std::vector<std::string> asked;
    for (const char *options : {"S", ""}) {
        asked.clear();
        RuntimeSession rs(PSI_VERSION_DEFAULT, nullptr, [&](TestHost &h) {
            h.options = options;
            h.ops.load_unit = [](runtime_session *, void *, qro_image_reader *, const char *, const char *,
                                 const char *name, int32_t, library_unit **) -> int32_t {
                asked.push_back(name);
                return -1;
            };
        });
        bool standard = std::find(asked.begin(), asked.end(), "STANDARD") != asked.end();
        EXPECT_EQ(standard, *options == 0) << options;
        EXPECT_EQ(rs.globals.alloc_tag, *options ? 2 : 1);
        EXPECT_STREQ(plpnam(rs.s, qro_unit(rs.s, 1)), "STANDARD");
    }
}

TEST(Session, AFailedStartKeepsTheHostsTable)
{
    for (size_t n = 0; n < 40; ++n) {
        RuntimeSession rs(PSI_VERSION_DEFAULT, nullptr, [&](TestHost &h) { h.fail_after = n; });
        EXPECT_EQ(rs.globals.ops, &rs.host.ops) << n;
        rs.host.fail_after = SIZE_MAX;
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

// A record run again and again starts each run from what its last run found of machine
// memory: every run still reads its own unit's constants (each unit raises the number it
// keeps there), also after the unit was given other constants in place of its own, and a
// run after one that raised starts clean.
TEST(Session, ARecordRunAgainReadsTheConstantsItsUnitHasNow)
{
    RuntimeSession rs;
    auto raising = [&](const char *name, int32_t number) {
        Assembler a;
        a.enter().push_word(number).op(QOP_RAISE);
        std::vector<uint8_t> constants = a.constants;
        return rs.unit(name, a.finish(), {0}, constants);
    };
    library_unit *first = raising("A", 1000001), *second = raising("B", 2000002);
    Assembler returning;
    returning.enter().op(QOP_RETURN).u8(0);
    library_unit *finishes = rs.unit("F", returning.finish());
    execution_record *er = peiacs(rs.s);
    auto run = [&](library_unit *u, int32_t state, int32_t exception, const char *step) {
        ASSERT_EQ(peiics(rs.s, er, u, 0), 0) << step;
        EXPECT_EQ(peirrc(rs.s, er), state) << step;
        EXPECT_EQ(peigex(rs.s, er), exception) << step;
        EXPECT_EQ(rs.s->check, 0) << step;
    };
    run(first, PEI_UNHANDLED, 1000001, "first");
    run(second, PEI_UNHANDLED, 2000002, "second");
    run(first, PEI_UNHANDLED, 1000001, "first again");
    run(finishes, PEI_FINISHED, 0, "after a raise");
    run(finishes, PEI_FINISHED, 0, "finished again");
    run(first, PEI_UNHANDLED, 1000001, "first after a finished run");
    // Other constants for the unit, in memory of their own, as a unit built again has.
    qro_guarded(rs.s, 0, [&] {
        const int32_t number = 3000003;
        auto *k = static_cast<uint8_t *>(hepgro(rs.s, &first->heap, 4));
        std::memcpy(k, &number, 4);
        part_init_flat(rs.s, &first->constants, k, 4, 0);
        return 0;
    });
    run(first, PEI_UNHANDLED, 3000003, "first with other constants");
    run(second, PEI_UNHANDLED, 2000002, "second at last");
    peidcs(rs.s, er);
}

// A record re-armed in place (peiire) runs as one prepared again would: only a record whose
// last preparation was of that unit and entry, which holds no handler and under which no
// region went away is re-armed; any other is left untouched, with no internal check, for
// peiics.
TEST(Session, ARecordIsReArmedOnlyWhereItsPreparationWouldFindTheSame)
{
    RuntimeSession rs;
    Assembler a;
    a.enter().line(1).op(QOP_RETURN).u8(0);
    library_unit *first = rs.unit("A", a.finish());
    Assembler b;
    b.enter().op(QOP_RETURN).u8(0);
    library_unit *second = rs.unit("B", b.finish());
    Assembler raises;
    raises.enter().push_word(1000001).op(QOP_RAISE);
    std::vector<uint8_t> raised = raises.constants;
    library_unit *third = rs.unit("C", raises.finish(), {0}, raised);
    Assembler handler;
    handler.enter().op(QOP_ENTER_BLOCK).u16(0).push_word(1).op(QOP_ADD_HANDLER).rel16("h").op(QOP_TO_HOST);
    handler.label("h").op(QOP_TO_HOST);
    library_unit *keeps = rs.unit("H", handler.finish());
    execution_record *er = peiacs(rs.s);
    auto ran = [&](int32_t state, int32_t exception, const char *step) {
        EXPECT_EQ(peirrc(rs.s, er), state) << step;
        EXPECT_EQ(peigex(rs.s, er), exception) << step;
        EXPECT_EQ(rs.s->check, 0) << step;
    };
    // Never prepared: refused.
    EXPECT_EQ(peiire(rs.s, er, first, 0), 1);
    ASSERT_EQ(peiics(rs.s, er, first, 0), 0);
    ran(PEI_FINISHED, 0, "prepared");
    for (const char *step : {"re-armed", "re-armed again"}) {
        ASSERT_EQ(peiire(rs.s, er, first, 0), 0) << step;
        ran(PEI_FINISHED, 0, step);
    }
    // Another unit, another entry or no unit: refused, and the record runs as it was left.
    EXPECT_EQ(peiire(rs.s, er, second, 0), 1);
    EXPECT_EQ(peiire(rs.s, er, first, 5), 1);
    EXPECT_EQ(peiire(rs.s, er, nullptr, 0), 1);
    ASSERT_EQ(peiics(rs.s, er, second, 0), 0);
    ran(PEI_FINISHED, 0, "second");
    ASSERT_EQ(peiire(rs.s, er, second, 0), 0);
    ran(PEI_FINISHED, 0, "second re-armed");
    // After a raise the record is prepared or re-armed and runs with its exception only.
    ASSERT_EQ(peiics(rs.s, er, third, 0), 0);
    ran(PEI_UNHANDLED, 1000001, "raises");
    ASSERT_EQ(peiire(rs.s, er, third, 0), 0);
    ran(PEI_UNHANDLED, 1000001, "raises again");
    ASSERT_EQ(peiics(rs.s, er, first, 0), 0);
    ran(PEI_FINISHED, 0, "after a raise");
    // A run that left a handler registered: refused, and peiics makes its check.
    ASSERT_EQ(peiics(rs.s, er, keeps, 0), 0);
    ASSERT_EQ(peirrc(rs.s, er), PEI_FINISHED);
    EXPECT_EQ(peiire(rs.s, er, keeps, 0), 1);
    EXPECT_EQ(rs.s->check, 0);
    EXPECT_EQ(peiics(rs.s, er, keeps, 0), 1);
    EXPECT_EQ(rs.s->check, 54906);
    peidcs(rs.s, er);
}

// A re-armed record runs in the unit's instance of now: one whose package state was discarded
// since the last preparation is refused until peiics makes the instance again, and one given
// another instance at its slot since runs in that one.
TEST(Session, ARecordIsReArmedOnlyOnTheUnitsLiveInstance)
{
    RuntimeSession rs;
    Assembler a;
    a.enter().line(1).op(QOP_RETURN).u8(0);
    library_unit *u = rs.unit("A", a.finish());
    Assembler b;
    b.enter().op(QOP_RETURN).u8(0);
    library_unit *other = rs.unit("B", b.finish());
    execution_record *er = peiacs(rs.s);
    auto run = [&](int32_t armed, const char *step) {
        ASSERT_EQ(peiire(rs.s, er, u, 0), armed) << step;
        if (armed != 0) {
            ASSERT_EQ(peiics(rs.s, er, u, 0), 0) << step;
        }
        EXPECT_EQ(er->instance, pcmgmo(rs.s, u->slot)) << step;
        EXPECT_EQ(peirrc(rs.s, er), PEI_FINISHED) << step;
        EXPECT_EQ(rs.s->check, 0) << step;
    };
    ASSERT_EQ(peiics(rs.s, er, u, 0), 0);
    ASSERT_EQ(peirrc(rs.s, er), PEI_FINISHED);
    run(0, "re-armed");
    qro_guarded(rs.s, 0, [&] { return pcmfme(rs.s, u->slot), 0; });
    run(1, "state discarded");
    run(0, "re-armed after");
    // The instance's entry taken by another unit's instance and the unit's made in another.
    qro_guarded(rs.s, 0, [&] {
        pcmfme(rs.s, u->slot);
        pcmamo(rs.s, other->slot);
        pcmamo(rs.s, u->slot);
        return 0;
    });
    run(0, "another instance");
    run(0, "another instance again");
    peidcs(rs.s, er);
}

// A record's runs are made on one machine, which starts every run as a new one would: a
// run reads the operations table the session has now (a host may give it another between
// runs), whether the record was prepared again or re-armed in place.
TEST(Session, ARecordRunAgainUsesTheOperationsTableTheSessionHasNow)
{
    RuntimeSession rs;
    static int hooked[2];
    hooked[0] = hooked[1] = 0;
    system_operations_table tables[2] = {rs.host.ops, rs.host.ops};
    tables[0].statement_hook = [](runtime_session *, void *, execution_record *) -> int32_t { return ++hooked[0], 0; };
    tables[1].statement_hook = [](runtime_session *, void *, execution_record *) -> int32_t { return ++hooked[1], 0; };
    Assembler a;
    a.enter().line(1).line(2).op(QOP_RETURN).u8(0);
    library_unit *u = rs.unit("T", a.finish());
    execution_record *er = peiacs(rs.s);
    ASSERT_EQ(peiics(rs.s, er, u, 0), 0);
    ASSERT_EQ(peirrc(rs.s, er), PEI_FINISHED);
    const struct {
        int table;
        bool re_armed;
    } steps[] = {{0, true}, {1, true}, {1, false}, {0, false}, {1, true}, {0, true}};
    int expected[2] = {0, 0};
    for (const auto &step : steps) {
        ASSERT_EQ(ppiisd(rs.s, &tables[step.table]), 0);
        ASSERT_EQ(step.re_armed ? peiire(rs.s, er, u, 0) : peiics(rs.s, er, u, 0), 0);
        EXPECT_EQ(peirrc(rs.s, er), PEI_FINISHED);
        expected[step.table] += 2;
        EXPECT_EQ(hooked[0], expected[0]) << step.table << step.re_armed;
        EXPECT_EQ(hooked[1], expected[1]) << step.table << step.re_armed;
    }
    ASSERT_EQ(ppiisd(rs.s, &rs.host.ops), 0);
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

namespace {

// A host built-in: adds its two integer argument pairs into the result pair after them,
// or reports VALUE_ERROR when asked to by a first argument of -1; 7 stops the run.
void host_add(void *call, qaddr args)
{
    execution_record *er = static_cast<execution_record *>(call);
    int32_t a = qrm_get32(er, args + 4), b = qrm_get32(er, args + 12);
    if (a == -1) {
        er->pending = QRO_VALUE_ERROR;
        return;
    }
    if (a == 7)
        peisef(er->session, er);
    qrm_put32(er, args + 16, 0);
    qrm_put32(er, args + 20, a + b);
}

const qro_host_entry host_rows[] = {host_add};

RuntimeSession &with_host_builtins(RuntimeSession &rs)
{
    rs.host.ops.builtin = [](runtime_session *, void *, execution_record *, int32_t number) -> void * {
        return number == 0 ? const_cast<qro_host_entry *>(&host_rows[0]) : nullptr;
    };
    return rs;
}

// Entry code: reserve the result pair, push (b, a) as argument cells (a first in memory),
// call host built-in `number`.
std::vector<uint8_t> call_host(int32_t a_value, int32_t b_value, int32_t number, std::vector<uint8_t> *constants)
{
    Assembler a;
    a.enter().push_int(0).push_int(b_value).push_int(a_value).op(QOP_CALL_BUILTIN).u16(static_cast<uint32_t>(number));
    a.push_word(5).op(QOP_TO_HOST);
    *constants = a.constants;
    return a.finish();
}

TEST(BuiltinCalls, HostBuiltinFillsItsResultCells)
{
    RuntimeSession rs;
    with_host_builtins(rs);
    std::vector<uint8_t> constants;
    library_unit *u = rs.unit("T", call_host(40, 2, 1, &constants), {0}, constants);
    execution_record *er = peiacs(rs.s);
    ASSERT_EQ(peiics(rs.s, er, u, 0), 0);
    ASSERT_EQ(peirrc(rs.s, er), PEI_FINISHED) << rs.s->check;
    EXPECT_EQ(qro_guarded(rs.s, 0, [&] {
        EXPECT_EQ(qrm_get32(er, er->sp), 5);
        EXPECT_EQ(qrm_get32(er, er->sp + 4 + 16 + 4), 42);
        return 1;
    }), 1);
    peidcs(rs.s, er);
}

TEST(BuiltinCalls, PendingErrorIsRaisedAndAStopReturnsToTheHost)
{
    RuntimeSession rs;
    with_host_builtins(rs);
    std::vector<uint8_t> constants;
    library_unit *u = rs.unit("T", call_host(-1, 2, 1, &constants), {0}, constants);
    RunResult r = run_unit(rs, u);
    EXPECT_EQ(r.state, PEI_UNHANDLED);
    EXPECT_EQ(r.exception, QRO_VALUE_ERROR);

    library_unit *stop = rs.unit("S", call_host(7, 2, 1, &constants), {0}, constants);
    execution_record *er = peiacs(rs.s);
    ASSERT_EQ(peiics(rs.s, er, stop, 0), 0);
    EXPECT_EQ(peirrc(rs.s, er), PEI_STOPPED);
    EXPECT_EQ(peirrc(rs.s, er), PEI_FINISHED);
    peidcs(rs.s, er);
}

// An entry marked as never re-entering the run is called without its registers going to the
// record and back: its result, its pending error and a stop it makes (which a marked entry
// should not, and after which the record still has the registers to resume from) come out as
// from an entry without the mark.
TEST(BuiltinCalls, AMarkedEntryEndsAsAnUnmarkedOne)
{
    for (const bool marked : {false, true}) {
        SCOPED_TRACE(marked ? "marked" : "unmarked");
        RuntimeSession rs;
        with_host_builtins(rs);
        if (marked) {
            ASSERT_EQ(qro_mark_plain_entry(rs.s, reinterpret_cast<void (*)(void *, uint32_t)>(host_rows[0])), 0);
            ASSERT_EQ(qro_mark_plain_entry(rs.s, reinterpret_cast<void (*)(void *, uint32_t)>(host_rows[0])), 0);
        }
        std::vector<uint8_t> constants;
        const auto result_of = [&](execution_record *er) {
            return qro_guarded(rs.s, -1, [&] {
                EXPECT_EQ(qrm_get32(er, er->sp), 5);
                return qrm_get32(er, er->sp + 4 + 16 + 4);
            });
        };
        library_unit *add = rs.unit("T", call_host(40, 2, 1, &constants), {0}, constants);
        execution_record *er = peiacs(rs.s);
        ASSERT_EQ(peiics(rs.s, er, add, 0), 0);
        ASSERT_EQ(peirrc(rs.s, er), PEI_FINISHED) << rs.s->check;
        EXPECT_EQ(result_of(er), 42);
        peidcs(rs.s, er);

        library_unit *error = rs.unit("E", call_host(-1, 2, 1, &constants), {0}, constants);
        RunResult r = run_unit(rs, error);
        EXPECT_EQ(r.state, PEI_UNHANDLED);
        EXPECT_EQ(r.exception, QRO_VALUE_ERROR);

        library_unit *stop = rs.unit("S", call_host(7, 2, 1, &constants), {0}, constants);
        er = peiacs(rs.s);
        ASSERT_EQ(peiics(rs.s, er, stop, 0), 0);
        EXPECT_EQ(peirrc(rs.s, er), PEI_STOPPED);
        EXPECT_EQ(peirrc(rs.s, er), PEI_FINISHED) << rs.s->check;
        EXPECT_EQ(result_of(er), 9);
        peidcs(rs.s, er);
    }
    EXPECT_EQ(qro_mark_plain_entry(nullptr, nullptr), 1);
}

TEST(BuiltinCalls, MissingEntries)
{
    {
        RuntimeSession rs;
        with_host_builtins(rs);
        std::vector<uint8_t> constants;
        library_unit *u = rs.unit("T", call_host(1, 2, 9, &constants), {0}, constants);
        EXPECT_EQ(run_unit(rs, u).exception, QRO_PROGRAM_ERROR);
        library_unit *beyond = rs.unit("U", call_host(1, 2, 0x10000 - (QRO_BUILTIN_COUNT + 1), &constants), {0}, constants);
        EXPECT_EQ(run_unit(rs, beyond).exception, QRO_PROGRAM_ERROR);
    }
    {
        RuntimeSession rs;  // no host built-in entry at all
        std::vector<uint8_t> constants;
        library_unit *u = rs.unit("T", call_host(1, 2, 1, &constants), {0}, constants);
        execution_record *er = peiacs(rs.s);
        ASSERT_EQ(peiics(rs.s, er, u, 0), 0);
        EXPECT_EQ(peirrc(rs.s, er), 1);
        EXPECT_EQ(rs.s->check, 52109);
        peidcs(rs.s, er);
    }
}

// A host without the database entries: a program's own cursor calls (open, parse, execute,
// close) end the run in the check for a missing host entry, never in a call through null.
TEST(BuiltinCalls, CursorCallsOnAHostWithoutDatabaseEntriesEndInTheCheck)
{
    for (int32_t number : {55, 56, 57, 58}) {
        SCOPED_TRACE(number);
        RuntimeSession rs;
        ASSERT_EQ(rs.host.ops.open_cursor, nullptr);
        std::vector<uint8_t> constants;
        library_unit *u = rs.unit("T", call_host(1, 2, 0x10000 - number, &constants), {0}, constants);
        execution_record *er = peiacs(rs.s);
        ASSERT_EQ(peiics(rs.s, er, u, 0), 0);
        EXPECT_EQ(peirrc(rs.s, er), 1);
        EXPECT_EQ(rs.s->check, 52109);
        peidcs(rs.s, er);
    }
}

// Host variables for entry 50 by number: type code, maximum and bytes.
struct HostVariable {
    int32_t code, maximum;
    std::vector<uint8_t> bytes;
    int16_t indicator;
};
std::map<int32_t, HostVariable> host_variables;

RuntimeSession &with_host_variables(RuntimeSession &rs)
{
    rs.host.ops.extended_describe_variable = [](runtime_session *, void *, int32_t n, int32_t *type, int32_t *max,
                                                int32_t *, int32_t *) -> int32_t {
        *type = host_variables.at(n).code;
        *max = host_variables.at(n).maximum;
        return 0;
    };
    rs.host.ops.read_variable = [](runtime_session *, void *, int32_t n, void **value, int32_t *length,
                                   int16_t **indicator) -> int32_t {
        HostVariable &v = host_variables.at(n);
        *value = v.bytes.empty() ? nullptr : v.bytes.data();
        *length = static_cast<int32_t>(v.bytes.size());
        *indicator = &v.indicator;
        return 0;
    };
    return rs;
}

std::vector<uint8_t> number_of(const char *text)
{
    uint8_t v[numdate::EVN_VALUE_SIZE] = {};
    size_t used = 0;
    EXPECT_EQ(numdate::evn_from_text(text, std::strlen(text), v, &used), 0);
    return std::vector<uint8_t>(v, v + 1 + v[0]);
}

// Entry code: an unconstrained NUMBER slot with its own storage (six words), the bind number
// above it, entry 50 called, 5 pushed.
std::vector<uint8_t> read_host_number(int32_t number, std::vector<uint8_t> *constants)
{
    Assembler a;
    a.enter();
    for (int w = 0; w < 8; ++w)
        a.push_word(0);
    a.push_int(number).op(QOP_CALL_BUILTIN_SHORT).u8(static_cast<uint8_t>(-QRO_BUILTIN_READ_NUMBER));
    a.push_word(5).op(QOP_TO_HOST);
    *constants = a.constants;
    return a.finish();
}

// The machine's own read of entry 50 stores what the handler stores, on both paths: a packed
// value as it is, one with a trailing zero digit byte and zero in their packed form, an
// integer widened, a counted number, NULL; a value past the longest number raises
// VALUE_ERROR, a NULL bind number is the entry's internal check.
TEST(BuiltinCalls, HostNumbersAreReadIntoTheResultSlot)
{
    const std::vector<uint8_t> value = number_of("12.75");
    std::vector<uint8_t> trailing(value.begin() + 1, value.end());
    trailing.push_back(1);
    int32_t minus_42 = -42;
    host_variables = {
        {1, {2, 22, std::vector<uint8_t>(value.begin() + 1, value.end()), 0}},
        {2, {2, 22, trailing, 0}},
        {3, {2, 22, {0x80}, 0}},
        {4, {3, 4, std::vector<uint8_t>(reinterpret_cast<uint8_t *>(&minus_42), reinterpret_cast<uint8_t *>(&minus_42) + 4), 0}},
        {5, {6, 22, value, 0}},
        {6, {2, 22, {}, -1}},
        {7, {2, 22, std::vector<uint8_t>(22, 0xC1), 0}},
        {8, {1, 22, {'x'}, 0}},
        {9, {2, 22, {}, 0}},
    };
    const std::pair<int32_t, std::optional<std::vector<uint8_t>>> cases[] = {
        {1, value}, {2, value}, {3, number_of("0")}, {4, number_of("-42")}, {5, value}, {6, std::nullopt}};
    for (bool general_only : {false, true}) {
        RuntimeSession rs;
        with_host_variables(rs);
        qrt_state(rs.s)->general_path_only = general_only;
        for (const auto &[n, expected] : cases) {
            std::vector<uint8_t> constants;
            library_unit *u = rs.unit("T" + std::to_string(n), read_host_number(n, &constants), {0}, constants);
            execution_record *er = peiacs(rs.s);
            ASSERT_EQ(peiics(rs.s, er, u, 0), 0);
            ASSERT_EQ(peirrc(rs.s, er), PEI_FINISHED) << n << " " << rs.s->check;
            EXPECT_EQ(qro_guarded(rs.s, 0, [&] {
                // The slot's own storage: its indicator, then the value, length byte first.
                const qaddr storage = er->sp + 4 + 8 + SLOT_OWN;
                EXPECT_EQ(qrm_get16(er, storage), expected ? 0 : -1) << n;
                if (expected) {
                    const uint8_t *stored = qrm_read(er, storage + 2, 1);
                    EXPECT_EQ(std::vector<uint8_t>(stored, stored + 1 + stored[0]), *expected) << n;
                }
                return 1;
            }), 1);
            peidcs(rs.s, er);
        }
        std::vector<uint8_t> constants;
        EXPECT_EQ(run_unit(rs, rs.unit("L", read_host_number(7, &constants), {0}, constants)).exception, QRO_VALUE_ERROR);
        // A host whose read failed gives no address and no length: the unit raises, as for any
        // value that is not a number.
        EXPECT_EQ(run_unit(rs, rs.unit("F", read_host_number(9, &constants), {0}, constants)).exception, QRO_VALUE_ERROR);
        library_unit *text = rs.unit("X", read_host_number(8, &constants), {0}, constants);
        execution_record *er = peiacs(rs.s);
        ASSERT_EQ(peiics(rs.s, er, text, 0), 0);
        EXPECT_EQ(peirrc(rs.s, er), 1);
        EXPECT_EQ(rs.s->check, 54502);
        peidcs(rs.s, er);
        Assembler a;
        a.enter();
        for (int w = 0; w < 8; ++w)
            a.push_word(0);
        a.push_null_int().op(QOP_CALL_BUILTIN_SHORT).u8(static_cast<uint8_t>(-QRO_BUILTIN_READ_NUMBER));
        a.op(QOP_TO_HOST);
        library_unit *no_number = rs.unit("N", a.finish(), {0}, a.constants);
        er = peiacs(rs.s);
        ASSERT_EQ(peiics(rs.s, er, no_number, 0), 0);
        EXPECT_EQ(peirrc(rs.s, er), 1);
        EXPECT_EQ(rs.s->check, 54501);
        peidcs(rs.s, er);
    }
}

// A host that keeps its NUMBER variables in place gives a reader once per variable: reads
// then go through it without describing and reading, until the host's generation word moves
// on. A value the reader turns away, and a variable it has no reader for, are described and
// read as before, and a refusal is not asked again while the word stands, nor used when the
// host filled the reader in before turning it away. The reader stores the value straight into
// the variable's room where it can (on the fast path) and reads it where the value is to be
// stored another way: either gives what it keeps.
struct ReaderHost {
    uint32_t generation = 1;
    int resolved = 0, refused = 0, described = 0;
    std::map<int32_t, std::vector<uint8_t>> kept;  // a reader's value, length byte first; empty: turned away
};
ReaderHost reader_host;

TEST(BuiltinCalls, HostNumberReadersStandForDescribingAndReadingWhileTheirGenerationHolds)
{
    for (bool general_only : {false, true}) {
        SCOPED_TRACE(general_only);
        reader_host = ReaderHost{};
        const std::vector<uint8_t> seven = number_of("7"), three = number_of("3"), five = number_of("5");
        host_variables = {
            {1, {2, 22, std::vector<uint8_t>(three.begin() + 1, three.end()), 0}},
            {2, {2, 22, std::vector<uint8_t>(five.begin() + 1, five.end()), 0}},
        };
        RuntimeSession rs;
        with_host_variables(rs);
        qrt_state(rs.s)->general_path_only = general_only;
        rs.host.ops.extended_describe_variable = [](runtime_session *, void *, int32_t n, int32_t *type, int32_t *max,
                                                    int32_t *, int32_t *) -> int32_t {
            ++reader_host.described;
            *type = host_variables.at(n).code;
            *max = host_variables.at(n).maximum;
            return 0;
        };
        rs.host.ops.number_reader = [](runtime_session *, void *, int32_t n, qro_number_reader *r) -> int32_t {
            r->generation = &reader_host.generation;
            r->generation_value = reader_host.generation;
            r->handle = &reader_host.kept[1];
            r->read = [](const void *h, uint8_t *value, bool *null) -> int32_t {
                const auto &bytes = *static_cast<const std::vector<uint8_t> *>(h);
                if (bytes.empty())
                    return 1;
                *null = bytes[0] == 0xFF;
                if (!*null)
                    std::memcpy(value, bytes.data(), bytes.size());
                return 0;
            };
            r->store = [](const void *h, uint8_t *room) -> int32_t {
                const auto &bytes = *static_cast<const std::vector<uint8_t> *>(h);
                if (bytes.empty())
                    return 1;
                room[0] = room[1] = bytes[0] == 0xFF ? 0xFF : 0;
                if (bytes[0] != 0xFF)
                    std::memcpy(room + 2, bytes.data(), bytes.size());
                return 0;
            };
            if (n == 2) {
                ++reader_host.refused;
                return 1;
            }
            ++reader_host.resolved;
            return 0;
        };
        auto read = [&](int32_t n) -> std::optional<std::vector<uint8_t>> {
            std::vector<uint8_t> constants;
            library_unit *u = rs.unit("R", read_host_number(n, &constants), {0}, constants);
            execution_record *er = peiacs(rs.s);
            EXPECT_EQ(peiics(rs.s, er, u, 0), 0);
            EXPECT_EQ(peirrc(rs.s, er), PEI_FINISHED) << rs.s->check;
            std::optional<std::vector<uint8_t>> got;
            qro_guarded(rs.s, 0, [&] {
                const qaddr storage = er->sp + 4 + 8 + SLOT_OWN;
                if (qrm_get16(er, storage) == 0) {
                    const uint8_t *stored = qrm_read(er, storage + 2, 1);
                    got = std::vector<uint8_t>(stored, stored + 1 + stored[0]);
                }
                return 1;
            });
            peidcs(rs.s, er);
            return got;
        };
        const struct {
            std::vector<uint8_t> kept;  // what variable 1's reader shows: a value, 0xFF null, empty turned away
            bool bump;                  // the host's word moves on first
            int32_t number;
            std::optional<std::vector<uint8_t>> expected;
            int resolved, refused, described;  // the counts after the read
        } steps[] = {
            {seven, false, 1, seven, 1, 0, 0},         {number_of("8"), false, 1, number_of("8"), 1, 0, 0},
            {{0xFF}, false, 1, std::nullopt, 1, 0, 0}, {{}, false, 1, three, 1, 0, 1},
            {seven, true, 1, seven, 2, 0, 1},          {seven, false, 2, five, 2, 1, 2},
            {seven, false, 2, five, 2, 1, 3},          {seven, true, 2, five, 2, 2, 4},
        };
        for (const auto &step : steps) {
            SCOPED_TRACE(&step - steps);
            reader_host.kept[1] = step.kept;
            if (step.bump)
                ++reader_host.generation;
            EXPECT_EQ(read(step.number), step.expected);
            EXPECT_EQ(reader_host.resolved, step.resolved);
            EXPECT_EQ(reader_host.refused, step.refused);
            EXPECT_EQ(reader_host.described, step.described);
        }
    }
}

TEST(ItemQueries, SearchFromTheLastItemAndCheckTheCount)
{
    RuntimeSession rs;
    int16_t indicator = 0;
    char buffer[8] = "abc";
    cursor_item items[2] = {{1, buffer, 3, 1, &indicator, 0}, {2, nullptr, 77, 3, nullptr, 0}};
    cursor_item_list binds{2, 2, items};
    cursor_cache_entry entry{};
    entry.binds = &binds;
    statement_cursor c{};
    c.current = &entry;
    int32_t datatype = 0, kind = 0, word = 0, length = 0;
    void *address = nullptr;
    int16_t *ind = nullptr;
    int32_t status = qro_guarded(rs.s, -1, [&] {
        return pssbig(rs.s, nullptr, &c, 1, &datatype, &kind, &word, &address, &length, &ind);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(address, buffer);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(ind, &indicator);
    qro_guarded(rs.s, -1, [&] { return pssbig(rs.s, nullptr, &c, 2, &datatype, &kind, &word, &address, &length, &ind); });
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(word, 77);
    EXPECT_EQ(datatype, 3);
    auto check_of = [&](int32_t item) {
        qro_guarded(rs.s, -1, [&] {
            return pssbig(rs.s, nullptr, &c, item, &datatype, &kind, &word, &address, &length, &ind);
        });
        return rs.s->check;
    };
    EXPECT_EQ(check_of(3), 60104);
    EXPECT_EQ(check_of(4), 60103);
    entry.binds = nullptr;
    EXPECT_EQ(check_of(1), 60102);
    c.current = nullptr;
    EXPECT_EQ(check_of(1), 60101);
}

TEST(Completion, PepcbrDestroysAFailedRecord)
{
    RuntimeSession rs;
    Assembler a;
    a.enter().push_word(QRO_VALUE_ERROR).op(QOP_RAISE);
    library_unit *u = rs.unit("T", a.finish(), {0}, a.constants);
    execution_record *er = peiacs(rs.s);
    ASSERT_EQ(peiics(rs.s, er, u, 0), 0);
    uint8_t state = static_cast<uint8_t>(peirrc(rs.s, er));
    int32_t exception = 0;
    int32_t result = qro_guarded(rs.s, -1, [&] { return pepcbr(er, &state, &exception); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(exception, QRO_VALUE_ERROR);
    uint8_t finished = PEI_FINISHED;
    EXPECT_EQ(pepcbr(nullptr, &finished, &exception), 0);
    EXPECT_EQ(exception, 0);
}

}  // namespace

namespace {

TEST(SessionEnd, PpitrmClosesTheCursorsOfEveryUnit)
{
    cursor_cache_entry open_entry{}, other_entry{};
    open_entry.database_cursor = 11;
    open_entry.open = 1;
    open_entry.state = CURSOR_ROW;
    other_entry.database_cursor = 12;
    statement_cursor first{}, second{};
    first.current = &open_entry;
    second.current = &other_entry;
    first.next_in_unit = &second;
    static std::vector<uint32_t> closed;
    closed.clear();
    RuntimeSession rs;
    rs.host.connection = 3;
    rs.host.ops.close_cursor = [](runtime_session *, void *, uint32_t connection, uint32_t cursor) -> int32_t {
        closed.push_back(connection * 100 + cursor);
        return 0;
    };
    Assembler a;
    library_unit *u = rs.unit("T", a.enter().op(QOP_RETURN).u8(0).finish());
    qro_guarded(rs.s, 0, [&] {
        plpaia(rs.s, plproo(rs.s), u);
        return 0;
    });
    u->open_cursors = &first;
    ppitrm(rs.s);
    EXPECT_EQ(closed, (std::vector<uint32_t>{311, 312}));
    EXPECT_EQ(open_entry.state, CURSOR_CLOSED);
    EXPECT_EQ(open_entry.open, 0);
    u->open_cursors = nullptr;
}

}  // namespace
