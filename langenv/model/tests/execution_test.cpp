// Execution contexts seen from their observers: the events of completed, suspended, resumed
// and failed runs, a run going on at an observer's word, resetting, and units going away
// under contexts.
#include "host_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::vector<uint32_t> events;
dep_execution *running = nullptr;
bool go_on = false;

uint32_t record(ca_context *, uintptr_t key, uint32_t event, uintptr_t, uintptr_t)
{
    events.push_back(event);
    if (event == DEPXC_EVENT_SUSPENDED && go_on)
        depxccontinue(reinterpret_cast<dep_execution *>(key));
    return 0;
}

std::vector<uintptr_t> session_ended;
uint32_t record_session(ca_context *, uintptr_t, uint32_t, uintptr_t argument, uintptr_t)
{
    session_ended.push_back(argument);
    return 0;
}

// The interface procedure pause: asks the running context to stop at the next stop point.
ca_context *pause_context = nullptr;
void pause(void *, uint32_t) { depxcsuspend(pause_context, running, 7); }
const depcd_row kPause[1] = {{pause, 0}};

struct Runs : HostSession {
    Runs() : HostSession(nullptr)
    {
        events.clear();
        go_on = false;
        pause_context = context;
        EXPECT_EQ(depcxregistericds(session, 4, kPause, 1), 0u);
    }
    dep_progunit *compiled(const std::string &body)
    {
        dep_progunit *u = unit("PROCEDURE main IS\n n QRO_INTEGER := 0;\n"
                               " PROCEDURE pause; PRAGMA INTERFACE (C, pause, 2049);\nBEGIN\n" +
                               body + "END;\n");
        EXPECT_EQ(deppucompile(context, u), 0u) << messages(u);
        return u;
    }
    dep_execution *started(dep_progunit *u)
    {
        running = depxccreate(context, session, nullptr);
        depxc_request r{};
        r.mask = 0x800;
        EXPECT_EQ(depxcget(context, running, &r), 0u);
        caob_attributes watch{};
        watch.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY;
        watch.event_mask = 0xFF;
        watch.callback = record;
        watch.key = reinterpret_cast<uintptr_t>(running);
        EXPECT_EQ(caobappend(context, r.observers, &watch), 0u);
        EXPECT_EQ(depxcinit(context, running, u), 0u);
        return running;
    }
    uint32_t state(dep_execution *e)
    {
        depxc_request r{};
        r.mask = 0x200;
        depxcget(context, e, &r);
        return r.state;
    }
};

TEST(Execution, CompletedRunStartsEndsAndTellsTheSession)
{
    Runs h;
    depcx_request g{};
    g.mask0 = 1u << 13;
    ASSERT_EQ(depcxget(h.session, &g), 0u);
    caob_attributes watch{};
    watch.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY;
    watch.event_mask = 0x8000;
    watch.callback = record_session;
    watch.key = 1;
    ASSERT_EQ(caobappend(h.context, g.observers, &watch), 0u);
    session_ended.clear();
    dep_execution *e = h.started(h.compiled(" n := 1;\n"));
    EXPECT_EQ(depxcrun(h.context, e), 0u);
    EXPECT_EQ(events, (std::vector<uint32_t>{DEPXC_EVENT_START, DEPXC_EVENT_ENDED}));
    EXPECT_EQ(session_ended, std::vector<uintptr_t>{reinterpret_cast<uintptr_t>(e)});
    depxcdestroy(h.context, e);
    EXPECT_EQ(events.back(), DEPXC_EVENT_DESTROYED);
    caobremove(h.context, g.observers, 1);
}

TEST(Execution, SuspendedRunResumesWhereItStopped)
{
    Runs h;
    dep_execution *e = h.started(h.compiled(" pause;\n n := 1;\n pause;\n"));
    EXPECT_EQ(depxcrun(h.context, e), 1u);
    EXPECT_EQ(h.state(e), DEPXC_SUSPENDED);
    depxc_request r{};
    r.mask = 0x20;
    depxcget(h.context, e, &r);
    EXPECT_EQ(r.suspend_value, 7u);
    EXPECT_EQ(depxcrun(h.context, e), 1u);
    EXPECT_EQ(depxcrun(h.context, e), 0u);
    EXPECT_EQ(h.state(e), DEPXC_COMPLETED);
    EXPECT_EQ(events, (std::vector<uint32_t>{DEPXC_EVENT_START, DEPXC_EVENT_SUSPENDED, DEPXC_EVENT_STOPPED,
                                             DEPXC_EVENT_RESUME, DEPXC_EVENT_SUSPENDED, DEPXC_EVENT_STOPPED,
                                             DEPXC_EVENT_RESUME, DEPXC_EVENT_ENDED}));
    depxcdestroy(h.context, e);
}

// An observer that asks to go on while it hears of the suspension has the run resume at once.
TEST(Execution, ObserverCanHaveASuspendedRunGoOn)
{
    Runs h;
    go_on = true;
    dep_execution *e = h.started(h.compiled(" pause;\n n := 1;\n"));
    EXPECT_EQ(depxcrun(h.context, e), 0u);
    EXPECT_EQ(events, (std::vector<uint32_t>{DEPXC_EVENT_START, DEPXC_EVENT_SUSPENDED, DEPXC_EVENT_ENDED}));
    depxcdestroy(h.context, e);
}

// A unit whose code a suspended run holds is not destroyed; reset ends the run and frees it.
TEST(Execution, UnitUnderASuspendedRunStaysUntilTheRunIsReset)
{
    Runs h;
    dep_progunit *u = h.compiled(" pause;\n");
    dep_execution *e = h.started(u);
    ASSERT_EQ(depxcrun(h.context, e), 1u);
    EXPECT_EQ(deppudestroy(h.context, u), DEPPU_ERR_RUNNING);
    EXPECT_EQ(h.top_parameter(), "MAIN");
    EXPECT_EQ(deppucompile(h.context, u), 2u);
    EXPECT_EQ(caxercode(h.context), DEPPU_ERR_RUNNING);
    events.clear();
    EXPECT_EQ(depxcreset(h.context, e), 0u);
    EXPECT_EQ(h.state(e), DEPXC_FAILED);
    EXPECT_EQ(events, std::vector<uint32_t>{DEPXC_EVENT_ENDED});
    EXPECT_EQ(deppudestroy(h.context, u), 0u);
    // The context lost its unit with it: it cannot run before it is initialised on another.
    EXPECT_EQ(h.state(e), DEPXC_NOT_RUNNABLE);
    EXPECT_EQ(depxcrun(h.context, e), 2u);
    EXPECT_EQ(caxercode(h.context), DEPXC_ERR_NOT_RUNNABLE);
    depxcdestroy(h.context, e);
}

TEST(Execution, DestroyedUnitLeavesItsInitialisedContextNotRunnable)
{
    Runs h;
    dep_progunit *u = h.compiled(" n := 1;\n");
    dep_execution *e = h.started(u);
    ASSERT_EQ(deppudestroy(h.context, u), 0u);
    EXPECT_EQ(h.state(e), DEPXC_NOT_RUNNABLE);
    depxc_request r{};
    r.mask = 0x10;
    EXPECT_EQ(depxcget(h.context, e, &r), DEPXC_ERR_NOT_RUNNABLE);
    EXPECT_EQ(depxcrun(h.context, e), 2u);
    EXPECT_EQ(caxercode(h.context), DEPXC_ERR_NOT_RUNNABLE);
    depxcdestroy(h.context, e);
}

TEST(Execution, UnhandledExceptionsFailTheRunWithTheirNumbers)
{
    struct Case {
        const char *body;
        const char *number;
    } cases[] = {{" RAISE VALUE_ERROR;\n", "6502"}, {" n := 1 / n;\n", "1476"}};
    for (const Case &k : cases) {
        Runs h;
        dep_execution *e = h.started(h.compiled(k.body));
        EXPECT_EQ(depxcrun(h.context, e), 2u);
        EXPECT_EQ(h.state(e), DEPXC_FAILED);
        EXPECT_EQ(caxercode(h.context), DEPXC_ERR_UNHANDLED) << k.body;
        EXPECT_EQ(h.top_parameter(), k.number);
        EXPECT_EQ(events, (std::vector<uint32_t>{DEPXC_EVENT_START, DEPXC_EVENT_ENDED}));
        depxcdestroy(h.context, e);
    }
}

// A context run again after its last run of the unit completed goes as a first run does: its
// observers hear of every run, a package's state goes on from run to run, a run after a
// failed one starts with no exception left, and state discarded between runs is made anew.
TEST(Execution, ARunAgainStartsAsTheFirstRunDid)
{
    Runs h;
    dep_progunit *counter = h.unit("PACKAGE counter IS k QRO_INTEGER := 0; END;\n");
    ASSERT_EQ(deppucompile(h.context, counter), 0u) << h.messages(counter);
    dep_progunit *u = h.compiled(" counter.k := counter.k + 1;\n IF counter.k = 2 THEN RAISE VALUE_ERROR; END IF;\n");
    dep_execution *e = h.started(u);
    auto exception = [&] {
        depxc_request r{};
        r.mask = 0x002;
        depxcget(h.context, e, &r);
        return r.exception;
    };
    // k 1, 2 (raises), 3, 4; then discarded: 1 and 2 (raises) again.
    const uint32_t outcomes[] = {0, 2, 0, 0};
    for (int round = 0; round < 2; ++round) {
        for (size_t k = 0; k < (round == 0 ? 4u : 2u); ++k) {
            events.clear();
            const uint32_t got = k == 0 && round == 0 ? depxcrun(h.context, e) : depxcrerun(h.context, e, u);
            EXPECT_EQ(got, outcomes[k]) << round << " " << k << h.stack();
            EXPECT_EQ(h.state(e), outcomes[k] ? DEPXC_FAILED : DEPXC_COMPLETED) << round << " " << k;
            EXPECT_EQ(exception(), outcomes[k] ? 6502 : 0) << round << " " << k;
            EXPECT_EQ(events, (std::vector<uint32_t>{DEPXC_EVENT_START, DEPXC_EVENT_ENDED})) << round << " " << k;
            if (outcomes[k]) {
                EXPECT_EQ(caxercode(h.context), DEPXC_ERR_UNHANDLED);
                caxerpop(h.context);
            }
        }
        ASSERT_EQ(deppudinstantiate(h.context, counter), 0u);
    }
    // No run is under way: the unit may go.
    EXPECT_EQ(deppurunning(h.context, h.session, u), 0u);
    depxcdestroy(h.context, e);
}

// A run whose arguments cannot be handed over (no memory for the call's vector) fails before
// it starts: made ready again, its context does not count its unit as running, and it runs.
void *no_memory(ca_context *c, size_t)
{
    caxer0push(c, CAXNM_ERR_ALLOC);
    return nullptr;
}

TEST(Execution, ARunWhoseArgumentsCannotBeHandedOverLeavesItsUnitNotRunning)
{
    Runs h;
    dep_progunit *u = h.unit("FUNCTION one RETURN NUMBER IS BEGIN RETURN 1; END;\n");
    ASSERT_EQ(deppucompile(h.context, u), 0u) << h.messages(u);
    depas_request ar{};
    ar.mask = 0x20 | 0x2;
    ar.word_capacity = 3;
    ar.slot_capacity = 1;
    dep_argset *arguments = depascreate(h.context, &ar);
    ASSERT_NE(arguments, nullptr);
    depnu_request result{};
    result.mask = 0x8;
    result.maximum = 22;
    ASSERT_NE(depnucreate(h.context, arguments, DEP_MODE_OUT, &result), nullptr);
    depxc_request xr{};
    xr.mask = 0x8;
    xr.arguments = arguments;
    dep_execution *e = depxccreate(h.context, h.session, &xr);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(depxcinit(h.context, e, u), 0u);
    const auto allocate = h.context->allocate;
    h.context->allocate = no_memory;
    const uint32_t outcome = depxcrun(h.context, e);
    h.context->allocate = allocate;
    EXPECT_EQ(outcome, 2u);
    EXPECT_EQ(h.state(e), DEPXC_FAILED);
    caxerclear(h.context);
    // Made ready again (as a host does before its next run), the context runs nothing yet.
    ASSERT_EQ(depxcinit(h.context, e, u), 0u) << h.stack();
    EXPECT_EQ(deppurunning(h.context, h.session, u), 0u) << h.stack();
    caxerclear(h.context);
    EXPECT_EQ(depxcrun(h.context, e), 0u) << h.stack();
    depnu_request got{};
    got.mask = 0x1 | 0x4;
    ASSERT_EQ(depnuget(h.context, depasblock(arguments), 0, DEP_MODE_OUT, &got), 0u);
    EXPECT_EQ(got.null_flag, 0);
    depxcdestroy(h.context, e);
}

// A run made again tells the session of its end exactly while someone watches for it: a
// watch added after the first run sees the next run end, one taken away sees no more, and a
// watch for other events is never told.
TEST(Execution, ASessionWatchAddedOrRemovedBetweenRunsIsHeardFromTheNextRun)
{
    Runs h;
    depcx_request g{};
    g.mask0 = 1u << 13;
    ASSERT_EQ(depcxget(h.session, &g), 0u);
    dep_progunit *u = h.compiled(" n := n + 1;\n");
    dep_execution *e = h.started(u);
    ASSERT_EQ(depxcrun(h.context, e), 0u);
    const struct {
        uint32_t add;     // the watch's events added before the run, 0 none
        uintptr_t key;    // the watch taken away before the run, 0 none
        size_t told;      // the session's ends heard so far
    } steps[] = {
        {0x8000, 0, 1}, {0, 0, 2}, {0, 1, 2}, {0x40000000, 0, 2}, {0x8000 | 0x10, 0, 3}, {0, 1, 3},
    };
    session_ended.clear();
    uintptr_t next_key = 1;
    for (size_t k = 0; k < std::size(steps); ++k) {
        if (steps[k].key) {
            ASSERT_EQ(caobremove(h.context, g.observers, steps[k].key), 0u);
        }
        if (steps[k].add) {
            caob_attributes watch{};
            watch.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY;
            watch.event_mask = steps[k].add;
            watch.callback = record_session;
            // Each watch takes key 1 while the one before it under that key has gone.
            watch.key = steps[k].add & 0x8000 ? 1 : ++next_key;
            ASSERT_EQ(caobappend(h.context, g.observers, &watch), 0u);
        }
        events.clear();
        EXPECT_EQ(depxcrerun(h.context, e, u), 0u) << k << h.stack();
        EXPECT_EQ(events, (std::vector<uint32_t>{DEPXC_EVENT_START, DEPXC_EVENT_ENDED})) << k;
        EXPECT_EQ(session_ended.size(), steps[k].told) << k;
        for (uintptr_t told : session_ended)
            EXPECT_EQ(told, reinterpret_cast<uintptr_t>(e)) << k;
    }
    caobremove(h.context, g.observers, next_key);
    depxcdestroy(h.context, e);
}

} // namespace

// A unit's state made by running its code is discarded on request and when the unit is
// invalidated; a context that was made ready on the unit's code is then not runnable.
TEST(Execution, PackageStateIsDiscardedOnRequestAndWithItsCode)
{
    Runs h;
    dep_progunit *u = h.compiled("  n := n + 1;\n");
    deppu_request g{};
    g.mask1 = 0x10 | 0x80000;
    deppuget(h.context, u, &g);
    library_unit *code = g.compiled;
    caob_attributes watch{};
    watch.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY;
    watch.event_mask = 0xFFFFFFFFu;
    watch.callback = record;
    watch.key = 1;
    ASSERT_EQ(caobappend(h.context, g.observers, &watch), 0u);
    auto run_once = [&] {
        dep_execution *e = depxccreate(h.context, h.session, nullptr);
        EXPECT_EQ(depxcinit(h.context, e, u), 0u);
        EXPECT_EQ(depxcrun(h.context, e), 0u) << h.stack();
        depxcdestroy(h.context, e);
    };
    EXPECT_EQ(deplunstantiated(h.session, code), 0);
    run_once();
    ASSERT_EQ(deplunstantiated(h.session, code), 1);
    events.clear();
    EXPECT_EQ(deppudinstantiate(h.context, u), 0u);
    EXPECT_EQ(deplunstantiated(h.session, code), 0);
    EXPECT_EQ(events, (std::vector<uint32_t>{8192}));

    // Made again by a run, and gone with the code when the unit is invalidated.
    run_once();
    ASSERT_EQ(deplunstantiated(h.session, code), 1);
    dep_execution *ready = depxccreate(h.context, h.session, nullptr);
    ASSERT_EQ(depxcinit(h.context, ready, u), 0u);
    events.clear();
    ASSERT_EQ(deppuinvalidate(h.context, u, 1, 0), 0u);
    EXPECT_EQ(deplunstantiated(h.session, code), 0);
    EXPECT_EQ(events, (std::vector<uint32_t>{8192, 1024, 4}));
    EXPECT_EQ(h.state(ready), DEPXC_NOT_RUNNABLE);
    depxcdestroy(h.context, ready);
    EXPECT_EQ(deppudestroy(h.context, u), 0u);
}

namespace {

// A package without a body runs on its own as its elaboration: it completes with its state
// made, or fails with the exception its elaboration raised.
TEST(Execution, PackageWithoutABodyRunsAsItsElaboration)
{
    struct Case {
        const char *source;
        uint32_t run, state;
        const char *number;
    } cases[] = {
        {"PACKAGE limits IS\n top QRO_INTEGER := 6 * 7;\nEND;\n", 0, DEPXC_COMPLETED, ""},
        {"PACKAGE limits IS\n zero QRO_INTEGER := 0;\n top QRO_INTEGER := 1 / zero;\nEND;\n", 2, DEPXC_FAILED, "1476"},
    };
    for (const Case &k : cases) {
        Runs h;
        dep_progunit *u = h.unit(k.source);
        ASSERT_EQ(deppucompile(h.context, u), 0u) << h.messages(u);
        dep_execution *e = depxccreate(h.context, h.session, nullptr);
        ASSERT_EQ(depxcinit(h.context, e, u), 0u) << h.stack();
        EXPECT_EQ(depxcrun(h.context, e), k.run) << k.source << h.stack();
        EXPECT_EQ(h.state(e), k.state);
        if (*k.number) {
            EXPECT_EQ(caxercode(h.context), DEPXC_ERR_UNHANDLED);
            EXPECT_EQ(h.top_parameter(), k.number);
        }
        depxcdestroy(h.context, e);
    }
}

// The frames of a suspended run by level: the unit's own frame at level 0, each call one
// level further, each frame at the line it stands at.
TEST(Execution, SuspendedRunShowsItsFramesByLevel)
{
    Runs h;
    dep_progunit *u = h.unit("PROCEDURE main IS\n"             // 1
                             " PROCEDURE pause; PRAGMA INTERFACE (C, pause, 2049);\n"
                             " PROCEDURE inner IS\n"            // 3
                             " BEGIN\n"
                             "  pause;\n"                       // 5
                             " END;\n"
                             " PROCEDURE outer IS\n"            // 7
                             " BEGIN\n"
                             "  inner;\n"                       // 9
                             " END;\n"
                             "BEGIN\n"                          // 11
                             " outer;\n"                        // 12
                             "END;\n");
    ASSERT_EQ(deppucompile(h.context, u), 0u) << h.messages(u);
    dep_execution *e = h.started(u);
    depxc_request r{};
    r.mask = 0x100;
    r.frame_level = 0;
    // Not run yet: no stack to look at.
    EXPECT_EQ(depxcget(h.context, e, &r), DEPXC_ERR_NO_STACK);
    ASSERT_EQ(depxcrun(h.context, e), 1u) << h.stack();

    r.mask = 0x40 | 0x80;
    ASSERT_EQ(depxcget(h.context, e, &r), 0u);
    ASSERT_NE(r.frame, nullptr);
    EXPECT_EQ(r.frame_level, 2);
    void *top = r.frame;
    struct Level {
        int32_t level;
        int32_t line;
    } levels[] = {{0, 12}, {1, 9}, {2, 5}};
    std::vector<void *> frames;
    for (const Level &k : levels) {
        depxc_request at{};
        at.mask = 0x100;
        at.frame_level = k.level;
        ASSERT_EQ(depxcget(h.context, e, &at), 0u) << k.level;
        depfr_request f{};
        f.mask = 0x02 | 0x04 | 0x08;
        ASSERT_EQ(depfrget(h.context, e, at.frame, &f), 0u);
        EXPECT_EQ(f.unit, u) << k.level;
        EXPECT_EQ(f.line, k.line) << k.level;
        EXPECT_EQ(f.depth, k.level);
        frames.push_back(at.frame);
    }
    EXPECT_EQ(frames.back(), top);
    // Callers and callees link the levels both ways; the ends have none.
    for (size_t i = 0; i < frames.size(); ++i) {
        depfr_request f{};
        f.mask = 0x01 | 0x20;
        ASSERT_EQ(depfrget(h.context, e, frames[i], &f), 0u);
        EXPECT_EQ(f.caller, i == 0 ? nullptr : frames[i - 1]) << i;
        EXPECT_EQ(f.callee, i + 1 == frames.size() ? nullptr : frames[i + 1]) << i;
    }
    // A handle that is none of the run's frames is refused without being read.
    caxerclear(h.context);
    depfr_request bogus{};
    bogus.mask = 0x02 | 0x04;
    EXPECT_EQ(depfrget(h.context, e, reinterpret_cast<void *>(uintptr_t{0x12345678}), &bogus), DEPXC_ERR_NO_STACK);
    EXPECT_EQ(caxernerrors(h.context), 1);
    for (int32_t level : {-1, 3}) {
        depxc_request at{};
        at.mask = 0x100;
        at.frame_level = level;
        EXPECT_EQ(depxcget(h.context, e, &at), DEPXC_ERR_LEVEL) << level;
    }

    // Completed, the run has no stack any more.
    ASSERT_EQ(depxcrun(h.context, e), 0u) << h.stack();
    r.mask = 0x40 | 0x80;
    r.frame = top;
    ASSERT_EQ(depxcget(h.context, e, &r), 0u);
    EXPECT_EQ(r.frame, nullptr);
    r.mask = 0x100;
    EXPECT_EQ(depxcget(h.context, e, &r), DEPXC_ERR_NO_STACK);
    depxcdestroy(h.context, e);
}

// The interface procedure nap sleeps a little: the run's slice lasts at least that long.
constexpr uint32_t kNapMilliseconds = 30;
void nap(void *, uint32_t) { std::this_thread::sleep_for(std::chrono::milliseconds(kNapMilliseconds)); }
const depcd_row kNap[1] = {{nap, 0}};

// While the session counts running timers, each slice of a run is added to its running
// timers and to its stopped ones not yet accounted (which become idle); idle ones stay.
TEST(Execution, RunsAccountTheirTimeToTheSessionsTimers)
{
    Runs h;
    ASSERT_EQ(depcxregistericds(h.session, 5, kNap, 1), 0u);
    dep_progunit *u = h.unit("PROCEDURE main IS\n PROCEDURE nap; PRAGMA INTERFACE (C, nap, 2561);\nBEGIN\n nap;\nEND;\n");
    ASSERT_EQ(deppucompile(h.context, u), 0u) << h.messages(u);
    depcx_request g{};
    g.mask0 = DEPCX_MASK1_PRESENT;
    g.mask1 = 1u;
    ASSERT_EQ(depcxget(h.session, &g), 0u);
    ASSERT_NE(g.properties, nullptr);
    depcx_timer running{DEPCX_TIMER_RUNNING, 5}, stopped{DEPCX_TIMER_STOPPED, 0}, idle{DEPCX_TIMER_IDLE, 7};
    const std::pair<const char *, depcx_timer *> timers[] = {
        {"RUNNING", &running}, {"STOPPED", &stopped}, {"IDLE", &idle}};
    for (auto [name, timer] : timers)
        ASSERT_EQ(cauplsput(h.context, g.properties, nullptr, 0, name, reinterpret_cast<uintptr_t>(timer)), 0u);
    auto run_with_count = [&](uintptr_t count) {
        depcx_request s = g;
        s.property_word = count;
        ASSERT_EQ(depcxset(h.session, &s), 0u);
        dep_execution *e = h.started(u);
        EXPECT_EQ(depxcrun(h.context, e), 0u) << h.stack();
        depxcdestroy(h.context, e);
    };
    run_with_count(1);
    EXPECT_GE(running.elapsed, 5 + kNapMilliseconds);
    EXPECT_EQ(running.state, DEPCX_TIMER_RUNNING);
    EXPECT_GE(stopped.elapsed, kNapMilliseconds);
    EXPECT_EQ(stopped.state, DEPCX_TIMER_IDLE);
    EXPECT_EQ(idle.elapsed, 7u);
    // With no timer counted as running, runs are not timed.
    const uint32_t before = running.elapsed;
    run_with_count(0);
    EXPECT_EQ(running.elapsed, before);
    for (const char *name : {"RUNNING", "STOPPED", "IDLE"})
        cauplsremove(h.context, g.properties, name);
}

} // namespace

namespace {

// A private context (a debug trigger's run) is not suspended: its stop requests are refused
// and the run goes to its end.
TEST(Execution, PrivateRunRefusesToBeSuspended)
{
    Runs h;
    dep_execution *e = h.started(h.compiled(" pause;\n n := 1;\n pause;\n"));
    ASSERT_EQ(depxcprivate(e), 0u);
    EXPECT_EQ(depxcrun(h.context, e), 0u) << h.stack();
    EXPECT_EQ(h.state(e), DEPXC_COMPLETED);
    EXPECT_EQ(events, (std::vector<uint32_t>{DEPXC_EVENT_START, DEPXC_EVENT_ENDED}));
    EXPECT_EQ(caxercode(h.context), DEPXC_ERR_PRIVATE);
    depxcdestroy(h.context, e);
}

// A host's debugger marks the stopped run it shows and takes the mark off a run that went
// wrong: the frames read only while the mark is on.
TEST(Execution, TheStoppedMarkDecidesWhetherTheRunsFramesRead)
{
    Runs h;
    dep_execution *e = h.started(h.compiled(" pause;\n n := 1;\n"));
    ASSERT_EQ(depxcrun(h.context, e), 1u) << h.stack();
    auto top = [&] {
        depxc_request r{};
        r.mask = 0x100;
        r.frame_level = 0;
        caxerclear(h.context);
        return depxcget(h.context, e, &r);
    };
    EXPECT_EQ(top(), 0u) << "a run that stopped has its stack";
    EXPECT_EQ(depxcstopped(e, 0), 0u);
    EXPECT_EQ(top(), DEPXC_ERR_NO_STACK);
    EXPECT_EQ(depxcstopped(e, 1), 0u);
    EXPECT_EQ(top(), 0u);
    // The resumed run clears the mark itself as it goes on.
    EXPECT_EQ(depxcrun(h.context, e), 0u) << h.stack();
    EXPECT_EQ(top(), DEPXC_ERR_NO_STACK);
    caxerclear(h.context);
    depxcdestroy(h.context, e);
}

} // namespace

namespace {

// What the line hook saw of the running context's stack: each line with its top frame's level.
std::vector<std::pair<int32_t, int32_t>> seen;
ca_context *hook_context = nullptr;
void see_frames(ca_context *, dep_session *session, dep_progunit *, int32_t line)
{
    depcx_request g{};
    g.mask0 = 1u << 7;
    depcxget(session, &g);
    depxc_request r{};
    r.mask = 0x40 | 0x80;
    if (g.current_execution &&
        depxcget(hook_context, static_cast<dep_execution *>(g.current_execution), &r) == 0 && r.frame)
        seen.emplace_back(line, r.frame_level);
}

// While the session's line hook is installed, a running context shows its frames too.
TEST(Execution, RunningContextShowsItsFramesToTheLineHook)
{
    Runs h;
    hook_context = h.context;
    seen.clear();
    depcx_request hook{};
    hook.mask0 = 1u << 22;
    hook.line_hook = see_frames;
    ASSERT_EQ(depcxset(h.session, &hook), 0u);
    dep_progunit *u = h.unit("PROCEDURE main IS\n"  // 1
                             " n QRO_INTEGER := 0;\n"  // 2
                             " PROCEDURE inner IS\n"  // 3
                             " BEGIN\n"
                             "  n := n + 1;\n"  // 5
                             " END;\n"
                             "BEGIN\n"  // 7
                             " inner;\n"  // 8
                             " n := n * 2;\n"  // 9
                             "END;\n");
    ASSERT_EQ(deppucompile(h.context, u), 0u) << h.messages(u);
    dep_execution *e = h.started(u);
    EXPECT_EQ(depxcrun(h.context, e), 0u) << h.stack();
    EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{2, 0}, {8, 0}, {5, 1}, {9, 0}}));
    hook.line_hook = nullptr;
    ASSERT_EQ(depcxset(h.session, &hook), 0u);
    depxcdestroy(h.context, e);
}

} // namespace

namespace {

// A debugger's observer: each stopped run goes onto the session's stack of suspended runs.
uint32_t stack_when_stopped(ca_context *, uintptr_t key, uint32_t event, uintptr_t, uintptr_t session)
{
    if (event == DEPXC_EVENT_SUSPENDED)
        depcxsuspend(reinterpret_cast<dep_session *>(session), key);
    return 0;
}

std::vector<uintptr_t> scope_moves;
uint32_t record_scope(ca_context *, uintptr_t, uint32_t, uintptr_t argument, uintptr_t)
{
    scope_moves.push_back(argument);
    return 0;
}

struct Scopes : Runs {
    dep_stack_scope *scope = nullptr;
    Scopes()
    {
        depcx_request g{};
        g.mask0 = DEPCX_MASK1_PRESENT;
        g.mask1 = 1u << 6;
        depcxget(session, &g);
        scope = static_cast<dep_stack_scope *>(g.stack_scope);
        scope_moves.clear();
        depms_request q{};
        q.mask = 0x02;
        EXPECT_EQ(depmsget(context, scope, &q), 0u);
        caob_attributes watch{};
        watch.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK;
        watch.event_mask = 0xFF;
        watch.callback = record_scope;
        EXPECT_EQ(caobappend(context, q.observers, &watch), 0u);
    }
    // A run stopped at its pause and stacked as the debugger stacks it.
    dep_execution *stopped(dep_progunit *u)
    {
        dep_execution *e = started(u);
        depxc_request r{};
        r.mask = 0x800;
        depxcget(context, e, &r);
        caob_attributes watch{};
        watch.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT;
        watch.event_mask = DEPXC_EVENT_SUSPENDED;
        watch.callback = stack_when_stopped;
        watch.key = reinterpret_cast<uintptr_t>(e);
        watch.client = reinterpret_cast<uintptr_t>(session);
        EXPECT_EQ(caobappend(context, r.observers, &watch), 0u);
        EXPECT_EQ(depxcrun(context, e), 1u) << stack();
        return e;
    }
    // The scope's frame: its number, context and unit name (0 and empty when it does not
    // resolve, with the error on the stack).
    std::pair<int32_t, dep_execution *> at(int32_t index = -1)
    {
        depms_request q{};
        q.mask = 0x08;
        q.index = index;
        return depmsget(context, scope, &q) ? std::make_pair(-9, nullptr) : std::make_pair(q.index, q.exec);
    }
    int32_t total()
    {
        depms_request q{};
        q.mask = 0x10;
        EXPECT_EQ(depmsget(context, scope, &q), 0u);
        return q.total;
    }
};

const char *const kDeep = "PROCEDURE main IS\n PROCEDURE pause; PRAGMA INTERFACE (C, pause, 2049);\n"
                          " PROCEDURE inner IS BEGIN pause; END;\n PROCEDURE outer IS BEGIN inner; END;\n"
                          "BEGIN\n outer;\nEND;\n";
const char *const kFlat = "PROCEDURE second IS\n PROCEDURE pause; PRAGMA INTERFACE (C, pause, 2049);\n"
                          "BEGIN\n pause;\nEND;\n";

} // namespace

// Frames are numbered across the stacked runs, oldest first; moves by count, by unit name and
// to the ends; a run ending takes a scope that no longer resolves back to the latest frame.
TEST(Execution, TheStackScopeCountsFramesAcrossSuspendedRuns)
{
    Scopes h;
    caxerclear(h.context);
    EXPECT_EQ(h.at(), std::make_pair(-9, static_cast<dep_execution *>(nullptr)));
    EXPECT_EQ(caxercode(h.context), DEPMS_ERR_NONE);
    // With nothing stacked a reset leaves the error stack as it was and the scope at -2.
    caxerclear(h.context);
    EXPECT_EQ(depmsresetscope(h.context, h.scope), 0u);
    EXPECT_EQ(caxernerrors(h.context), 0);

    dep_progunit *deep = h.unit(kDeep), *flat = h.unit(kFlat);
    ASSERT_EQ(deppucompile(h.context, deep), 0u) << h.messages(deep);
    ASSERT_EQ(deppucompile(h.context, flat), 0u) << h.messages(flat);
    dep_execution *first = h.stopped(deep);
    dep_execution *second = h.stopped(flat);
    // Depths 2 and 0: four frames; the last is the second run's only one.
    EXPECT_EQ(h.total(), 4);
    EXPECT_EQ(h.at(), std::make_pair(3, second));
    EXPECT_EQ(h.at(-2), std::make_pair(3, second));
    EXPECT_EQ(h.at(2), std::make_pair(2, first));

    struct Move {
        int32_t direction, count;
        const char *unit;
        uint32_t status;
        int32_t index;  // where the scope stands afterwards
    } moves[] = {
        {1, 1, nullptr, 0, 2},
        {3, 0, nullptr, 0, 0},
        {1, 1, nullptr, DEPMS_ERR_BELOW, 0},
        {4, 0, nullptr, 0, 3},
        {2, 1, nullptr, DEPMS_ERR_PAST, 3},
        {0, 4, nullptr, DEPMS_ERR_RANGE, 3},
        {0, 1, nullptr, 0, 1},
        {2, 1, "second", 0, 3},  // the first frame of SECOND upwards
        {1, 1, "main", 0, 2},    // the current frame is SECOND's; MAIN's next one down
        {1, 1, "MAIN", 0, 2},    // the current frame counts when it matches
        {1, 3, "main", 0, 0},
        {1, 4, "main", DEPMS_ERR_NO_LOWER_UNIT, 0},
        {2, 2, "second", DEPMS_ERR_NO_HIGHER_UNIT, 0},
    };
    for (const Move &m : moves) {
        caxerclear(h.context);
        scope_moves.clear();
        EXPECT_EQ(depmsscope(h.context, h.scope, m.direction, m.count, m.unit, 0), m.status)
            << m.direction << " " << m.count << " " << (m.unit ? m.unit : "");
        EXPECT_EQ(h.at().first, m.index) << m.direction << " " << m.count << " " << (m.unit ? m.unit : "");
        EXPECT_EQ(scope_moves.size(), m.status ? 0u : 1u);
        if (m.status == DEPMS_ERR_NO_LOWER_UNIT || m.status == DEPMS_ERR_NO_HIGHER_UNIT) {
            EXPECT_EQ(h.top_parameter(), m.unit);
        }
    }

    // The second run resumed to its end: the scope on its frame no longer resolves and goes
    // back to the latest frame, the first run's top, leaving no error behind.
    ASSERT_EQ(depmsscope(h.context, h.scope, 4, 0, nullptr, 0), 0u);
    caxerclear(h.context);
    EXPECT_EQ(depcxrsume(h.session), 0u) << h.stack();
    EXPECT_EQ(caxernerrors(h.context), 0) << h.stack();
    EXPECT_EQ(h.total(), 3);
    EXPECT_EQ(h.at(), std::make_pair(2, first));

    // A private run starts each step from the latest frame.
    ASSERT_EQ(depmsscope(h.context, h.scope, 3, 0, nullptr, 0), 0u);
    dep_execution *trigger = h.started(h.compiled(" n := 1;\n"));
    ASSERT_EQ(depxcprivate(trigger), 0u);
    EXPECT_EQ(depxcrun(h.context, trigger), 0u) << h.stack();
    EXPECT_EQ(h.at(), std::make_pair(2, first));
    depxcdestroy(h.context, trigger);

    // The resumed run has ended and is current no more; a context destroyed while still on
    // the stack of suspended runs leaves it.
    depcx_request g{};
    g.mask0 = 1u << 7;
    depcxget(h.session, &g);
    EXPECT_EQ(g.current_execution, nullptr);
    depxcdestroy(h.context, second);
    depxcdestroy(h.context, first);
    EXPECT_EQ(h.total(), 0);
    caxerclear(h.context);
    EXPECT_EQ(depcxrsume(h.session), 2u);
}
