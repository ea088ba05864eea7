// Execution contexts: one run of a program unit's compiled code by the runtime (sulvane),
// with its state, observers and properties. While a context initialises or runs, the session
// records the unit and the context as current so that the runtime's calls back find them.
// Entry points: depxccreate, depxcget, depxcset, depxcinit, depxcentryinit, depxcrun,
// depxcrerun, depxcprivate, depxcstopped, depxcsuspend, depxcreset, depxcpureferenced,
// depxcdestroy, depfrget.
//
// States: 0 created (depxccreate), 1 initialised (depxcinit), 2 running and then 5 completed,
// 3 suspended or 4 failed (depxcrun); a refused run makes 4.
#include "model_internal.h"

#include "db.h"
#include "sulvane.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Makes the unit and the context the session's current ones for the length of a call.
struct CurrentRun {
    dep_session_context *cx;
    dep_progunit *unit;
    void *execution;
    CurrentRun(dep_session_context *x, dep_progunit *u, dep_execution *e)
        : cx(x), unit(x->current_unit), execution(x->current_execution)
    {
        cx->current_unit = u;
        cx->current_execution = e;
    }
    ~CurrentRun()
    {
        cx->current_unit = unit;
        cx->current_execution = execution;
    }
    CurrentRun(const CurrentRun &) = delete;
    CurrentRun &operator=(const CurrentRun &) = delete;
};

uint32_t fail(ca_context *c, dep_execution *e, uint32_t code)
{
    caxer0push(c, code);
    e->state = DEPXC_FAILED;
    return code;
}

// Tells the context's observers; a failing observer fails the run.
bool tell(ca_context *c, dep_execution *e, uint32_t event)
{
    if (!e->observers || e->observers->count == 0 ||
        caoblnotify(c, e->observers, reinterpret_cast<uintptr_t>(e), event) == 0)
        return true;
    e->state = DEPXC_FAILED;
    return false;
}

// The end of a run that is not suspended: off the session's running list, the observers
// told, the session told (event 0x8000).
[[gnu::always_inline]] inline uint32_t end_processing(ca_context *c, dep_execution *e)
{
    if (!(e->flags & 0x20))
        return 0;
    dep_session_context *cx = dep_cx(e->session);
    if (!(e->flags & 0x01)) {
        e->flags &= ~0x80;
        if (dep_scope_chosen(cx->stack_scope))
            if (uint32_t status = dep_scope_check(c, cx->stack_scope))
                return status;
    }
    e->flags &= ~0x20;
    tell(c, e, DEPXC_EVENT_ENDED);
    return cx->observers && dep_watched(cx->observers, 0x8000)
               ? caoblnotify(c, cx->observers, reinterpret_cast<uintptr_t>(e), 0x8000)
               : 0;
}

// The session's events about units: code released (256), package state discarded (2048) or
// the unit destroyed (16) take the ground from under the run.
uint32_t on_session_event(ca_context *c, uintptr_t key, uint32_t events, uintptr_t argument, uintptr_t)
{
    auto *e = reinterpret_cast<dep_execution *>(key);
    auto *u = reinterpret_cast<dep_progunit *>(argument);
    dep_session_context *cx = dep_cx(e->session);
    if (events & 16) {
        if (u && u == e->unit) {
            if (e->runtime_state && (e->state == DEPXC_RUNNING || e->state == DEPXC_SUSPENDED))
                peiabo(cx->handle, e->runtime_state);
            e->unit = nullptr;
            e->state = DEPXC_NOT_RUNNABLE;
        }
        return 0;
    }
    int32_t referenced = 0;
    if (u && e->state >= DEPXC_INITIALISED && e->state <= DEPXC_SUSPENDED &&
        depxcpureferenced(c, e, u, &referenced) == 0 && referenced) {
        if (e->runtime_state && e->state != DEPXC_INITIALISED)
            peiabo(cx->handle, e->runtime_state);
        e->state = DEPXC_NOT_RUNNABLE;
    }
    return 0;
}

// Adds a slice of running to the session's timers: running ones and stopped ones not yet
// accounted (these then become idle); idle ones stay as they are.
void account_slice(ca_context *c, ca_property_list *timers, std::chrono::steady_clock::time_point started)
{
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                started);
    caupliterate(
        c, timers,
        [](ca_context *, const char *, uintptr_t value, uintptr_t milliseconds) {
            auto *timer = reinterpret_cast<depcx_timer *>(value);
            if (!timer || timer->state == DEPCX_TIMER_IDLE)
                return;
            timer->elapsed += static_cast<uint32_t>(milliseconds);
            if (timer->state == DEPCX_TIMER_STOPPED)
                timer->state = DEPCX_TIMER_IDLE;
        },
        static_cast<uintptr_t>(elapsed.count()));
}

} // namespace

dep_execution *depxccreate(ca_context *c, dep_session *session, depxc_request *r)
{
    dep_session_context *cx = dep_cx(session);
    auto *e = static_cast<dep_execution *>(dep_alloc(c, sizeof(dep_execution)));
    if (!e)
        return nullptr;
    e->session = session;
    e->call_vector = nullptr;
    e->call_words = 0;
    e->call_address = 0;
    e->call_layout = 0;
    if (r && (r->mask & 0x8))
        e->arguments = r->arguments;
    if (r && (r->mask & 0x400) && r->destroy_when_done)
        e->flags |= 0x02;
    e->observers = calpcreate(c, 0, nullptr);
    e->runtime_state = peiacs(cx->handle);
    if (!e->runtime_state)
        caxer0push(c, DEPXC_ERR_NO_STATE);
    e->properties = dep_plist_create(c, 0);
    if (!cx->executions)
        cx->executions = calpcreate(c, 0, nullptr);
    caob_attributes watch{};
    watch.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY;
    watch.event_mask = 0x910;
    watch.callback = on_session_event;
    watch.key = reinterpret_cast<uintptr_t>(e);
    if (!e->observers || !e->runtime_state || !e->properties || !cx->executions ||
        calpinsert(c, cx->executions, -2, reinterpret_cast<uintptr_t>(e)) ||
        caobappend(c, cx->observers, &watch)) {
        e->arguments = nullptr;
        depxcdestroy(c, e);
        return nullptr;
    }
    e->state = DEPXC_CREATED;
    return e;
}

namespace {

void *frame_handle(uint32_t frame) { return reinterpret_cast<void *>(static_cast<uintptr_t>(frame)); }
uint32_t frame_address(const void *frame) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(frame)); }

// The number of caller links from a frame to the run's outermost frame.
int32_t depth_of(execution_record *er, uint32_t frame)
{
    int32_t depth = 0;
    pei_frame f{};
    for (uint32_t at = frame; at && peifrm(er, at, &f) == 0 && f.caller; at = f.caller)
        ++depth;
    return depth;
}

// The top frame a debugger may look at: the run's current frame while it is stopped with a
// valid stack or while the session's line hook is installed; 0 otherwise.
uint32_t top_frame(dep_execution *e)
{
    if (!e->runtime_state || (!(e->flags & 0x40) && !dep_cx(e->session)->line_hook))
        return 0;
    int32_t line = 0;
    return peicfm(e->runtime_state, &line);
}

} // namespace

uint32_t depxcget(ca_context *c, dep_execution *e, depxc_request *r)
{
    const uint32_t m = r->mask;
    if (e->state == DEPXC_NOT_RUNNABLE && (m & (0x02 | 0x04 | 0x08 | 0x10 | 0x40 | 0x80 | 0x100))) {
        caxer0push(c, DEPXC_ERR_NOT_RUNNABLE);
        return DEPXC_ERR_NOT_RUNNABLE;
    }
    if (m & (0x040 | 0x080 | 0x100)) {
        const uint32_t top = top_frame(e);
        const int32_t depth = top ? depth_of(e->runtime_state, top) : 0;
        if (m & 0x100) {
            if (!top) {
                caxer0push(c, DEPXC_ERR_NO_STACK);
                return DEPXC_ERR_NO_STACK;
            }
            if (r->frame_level < 0 || r->frame_level > depth) {
                caxer0push(c, DEPXC_ERR_LEVEL);
                return DEPXC_ERR_LEVEL;
            }
            uint32_t frame = top;
            pei_frame f{};
            for (int32_t steps = depth - r->frame_level; steps > 0 && peifrm(e->runtime_state, frame, &f) == 0;
                 --steps)
                frame = f.caller;
            r->frame = frame_handle(frame);
        } else {
            r->frame = frame_handle(top);
            r->frame_level = depth;
        }
    }
    if (m & 0x001)
        r->session = e->session;
    if (m & 0x002)
        r->exception = e->exception;
    if (m & 0x004)
        r->runtime_state = e->runtime_state;
    if (m & 0x008)
        r->arguments = e->arguments;
    if (m & 0x010)
        r->unit = e->unit;
    if (m & 0x020)
        r->suspend_value = e->suspend_value;
    if (m & 0x200)
        r->state = e->state;
    if (m & 0x400)
        r->destroy_when_done = (e->flags & 0x02) ? 1 : 0;
    if (m & 0x800)
        r->observers = e->observers;
    if (m & 0x1000)
        r->properties = e->properties;
    return 0;
}

namespace {

// A host's run of a unit is a call of it, as a call from other code is (depcxunitcall).
void report_call(dep_session_context *cx, dep_execution *e, dep_progunit *u)
{
    if (cx->unit_call)
        cx->unit_call(e->session, u, cx->unit_call_word);
}

// Prepares the context's run of an entry of the unit's code (a package's entry 0 and main
// entry: the instantiation of its state); with module set-up the unit's modules are made and
// a package not yet instantiated is elaborated before the entry runs.
uint32_t initialise(ca_context *c, dep_execution *e, dep_progunit *u, int32_t entry, bool modules)
{
    dep_session_context *cx = dep_cx(e->session);
    runtime_session *s = cx->handle;
    library_unit *code = u->fields.compiled;
    if (!code) {
        caxer0push(c, DEPXC_ERR_NO_CODE);
        return DEPXC_ERR_NO_CODE;
    }
    e->unit = u;
    e->exception = 0;
    CurrentRun current(cx, u, e);
    uint32_t status = 0;
    const bool package = (dep_unit_kind(u) & (DEP_KIND_PACKAGE_SPEC | DEP_KIND_PACKAGE_BODY)) != 0;
    if (modules) {
        plibfs(s, code, 1);
        status = depluallocmodules(c, e->session, code);
    }
    const int32_t prepared =
        package && entry == 0 ? peiicp(s, e->runtime_state, code) : peiics(s, e->runtime_state, code, entry);
    if (prepared != 0) {
        caxer0push(c, DEPXC_ERR_INIT);
        status = DEPXC_ERR_INIT;
    } else if (modules && package) {
        peiimo(e->runtime_state, pcmgmo(s, code->slot));
    } else if (!package || entry != 0) {
        report_call(cx, e, u);
    }
    e->state = DEPXC_INITIALISED;
    return status;
}

} // namespace

// A package has no entry of its own beyond its subprograms': its main entry is the
// instantiation of its state.
uint32_t depxcinit(ca_context *c, dep_execution *e, dep_progunit *u)
{
    const bool package = (dep_unit_kind(u) & (DEP_KIND_PACKAGE_SPEC | DEP_KIND_PACKAGE_BODY)) != 0;
    return initialise(c, e, u, package ? 0 : 1, false);
}

uint32_t depxcentryinit(ca_context *c, dep_execution *e, dep_progunit *u, int32_t entry)
{
    return initialise(c, e, u, entry, true);
}

namespace {

// A slice that did not simply finish, taken into the context: its state, the error of a run
// that failed; whether another slice follows (a stopped run told to go on).
[[gnu::noinline, gnu::cold]] bool settle(ca_context *c, dep_execution *e, dep_session_context *cx, int32_t result)
{
    if (e->state == DEPXC_NOT_RUNNABLE) {
        // The unit went while the run was under way (an interface call destroyed it).
        caxer0push(c, DEPXC_ERR_NOT_RUNNABLE);
        return false;
    }
    e->exception = peigex(cx->handle, e->runtime_state);
    if (result == PEI_FINISHED) {
        e->state = DEPXC_COMPLETED;
    } else if (result == PEI_STOPPED) {
        e->state = DEPXC_SUSPENDED;
        e->flags |= 0x40;
    } else if (result == PEI_UNHANDLED) {
        // An application error carries the database's own text when the connection has one.
        char text[512] = {};
        auto *lda = static_cast<upi_logon_area *>(cx->connection);
        if (e->exception >= 20000 && e->exception <= 29999 && lda && upigem(lda, text, sizeof text) > 0 && text[0]) {
            caxer1push(c, DEPXC_ERR_DATABASE, text);
        } else {
            char number[24];
            std::snprintf(number, sizeof number, "%ld", static_cast<long>(e->exception));
            caxer1push(c, DEPXC_ERR_UNHANDLED, number);
        }
        e->state = DEPXC_FAILED;
    } else {
        caxer0push(c, result == 1 ? DEPXC_ERR_RUNTIME : DEPXC_ERR_RESULT);
        e->state = DEPXC_FAILED;
    }
    if (e->state != DEPXC_SUSPENDED)
        return false;
    if (!tell(c, e, DEPXC_EVENT_SUSPENDED))
        return false;
    if (!(e->flags & 0x04)) {
        tell(c, e, DEPXC_EVENT_STOPPED);
        return false;
    }
    if (e->state == DEPXC_NOT_RUNNABLE) {
        fail(c, e, DEPXC_ERR_NOT_RUNNABLE);
        return false;
    }
    return true;
}

// A context that goes when done takes the unit's messages to the session as it goes.
[[gnu::noinline, gnu::cold]] void destroy_when_done(ca_context *c, dep_execution *e)
{
    ca_list *messages = e->unit ? deppumessages(e->unit) : nullptr;
    for (int32_t i = 0; messages && i < calpnitems(c, messages); ++i)
        depcxmessage(c, e->session,
                     dep_message_line(c, reinterpret_cast<dep_message *>(calpitem(c, messages, i))).c_str());
    depxcdestroy(c, e);
}

// The run of a context that may run, from where it stands (initialised: its start;
// suspended: its stop), until it completes, fails or stops; one that is not suspended then
// ends. depxcrun checks the context first; depxcrerun has just made it ready.
[[gnu::always_inline]] inline uint32_t run(ca_context *c, dep_execution *e, dep_session_context *cx)
{
    const bool nested = (e->flags & 0x08) != 0;
    e->flags |= 0x08;
    {
        CurrentRun current(cx, e->unit, e);
        const bool from_start = e->state == DEPXC_INITIALISED;
        bool ready = true;
        if (from_start) {
            dep_unit_forget(c, e->unit);
            if (!(e->flags & 0x01))
                e->flags |= 0x80;
            // A run from its start hands the context's argument set to the runtime as the
            // call's arguments; the entry's parameters and its result are read and written there.
            if (dep_as_hand_over(c, e)) {
                // A run that never started has nothing to end (end_processing looks only at
                // a run under way): it must not leave its unit counted as running.
                e->flags &= ~0x80;
                dep_as_release(c, e);
                e->state = DEPXC_FAILED;
                ready = false;
            }
        }
        ready = ready && tell(c, e, from_start ? DEPXC_EVENT_START : DEPXC_EVENT_RESUME);
        if (ready && (e->flags & 0x10)) {
            e->flags &= ~0x10;
            ready = false;
        }
        while (ready) {
            e->flags &= ~(0x04 | 0x40);
            // A private run (a debug trigger's) starts each step from the most recent frame.
            if ((e->flags & 0x01) && depmsresetscope(c, cx->stack_scope)) {
                e->state = DEPXC_FAILED;
                break;
            }
            e->state = DEPXC_RUNNING;
            e->flags |= 0x20;
            int32_t result;
            if (cx->property_word != 0 && cx->properties) {
                const auto started = std::chrono::steady_clock::now();
                result = peirrc(cx->handle, e->runtime_state);
                account_slice(c, cx->properties, started);
            } else {
                result = peirrc(cx->handle, e->runtime_state);
            }
            if (result == PEI_FINISHED && e->state == DEPXC_RUNNING) [[likely]] {
                e->exception = peigex(cx->handle, e->runtime_state);
                e->state = DEPXC_COMPLETED;
                break;
            }
            ready = settle(c, e, cx, result);
        }
        if (e->state != DEPXC_SUSPENDED) {
            dep_as_take_back(c, e);
            if (uint32_t status = end_processing(c, e); status && e->state != DEPXC_FAILED)
                e->state = DEPXC_FAILED;
        }
    }
    if (!nested)
        e->flags &= ~0x08;
    const uint32_t state = e->state;
    if (state != DEPXC_SUSPENDED && (e->flags & 0x02) && !nested) [[unlikely]]
        destroy_when_done(c, e);
    return state == DEPXC_SUSPENDED ? 1 : state == DEPXC_COMPLETED ? 0 : 2;
}

} // namespace

// A host runs one unit again and again in one context (a formula per record). After a run
// that completed, the context names the unit, no run of it is under way (flags 0x08, 0x20
// and 0x80 clear) and the record holds no frame, handler or mark: initialising it again
// would only reset what the runtime re-arms (peiire), clear the exception (a completed run
// leaves none) and move the state back to initialised. peiire refuses whenever the unit's
// code, the machine's regions or the unit's instance are not what the last preparation
// found (a unit recompiled or destroyed, package state discarded); a failed or suspended
// run, a package, a private run or one that destroys its context go the whole way too.
uint32_t depxcrerun(ca_context *c, dep_execution *e, dep_progunit *u)
{
    dep_session_context *cx = dep_cx(e->session);
    if (e->state == DEPXC_COMPLETED && e->unit == u && u && u->fields.compiled && !(e->flags & 0xBB) &&
        !(dep_unit_kind(u) & (DEP_KIND_PACKAGE_SPEC | DEP_KIND_PACKAGE_BODY)) &&
        peiire(cx->handle, e->runtime_state, u->fields.compiled, 1) == 0) {
        e->exception = 0;
        e->state = DEPXC_INITIALISED;
        report_call(cx, e, u);
        return run(c, e, cx);
    }
    return depxcinit(c, e, u) ? 2 : depxcrun(c, e);
}

uint32_t depxcrun(ca_context *c, dep_execution *e)
{
    if (e->state == DEPXC_NOT_RUNNABLE)
        return fail(c, e, DEPXC_ERR_NOT_RUNNABLE), 2;
    if (!e->unit)
        return fail(c, e, DEPXC_ERR_NO_UNIT), 2;
    if (e->state != DEPXC_INITIALISED && e->state != DEPXC_SUSPENDED)
        return fail(c, e, DEPXC_ERR_STATE), 2;
    return run(c, e, dep_cx(e->session));
}

uint32_t depxcset(ca_context *c, dep_execution *e, depxc_request *r)
{
    dep_session_context *cx = dep_cx(e->session);
    const uint32_t m = r->mask;
    if (m & 0x002) {
        e->exception = r->exception;
        peisex(cx->handle, e->runtime_state, r->exception);
    }
    if (m & 0x008) {
        if (e->arguments && e->arguments != r->arguments) {
            dep_as_release(c, e);
            depasdestroy(c, e->arguments);
        }
        e->arguments = r->arguments;
    }
    if (m & 0x010)
        e->unit = r->unit;
    if (m & 0x020)
        e->suspend_value = r->suspend_value;
    if ((m & 0x400) && r->destroy_when_done)
        e->flags |= 0x02;
    return 0;
}

uint32_t depxcsuspend(ca_context *c, dep_execution *e, uint32_t value)
{
    if (e->flags & 0x01) {
        caxer0push(c, DEPXC_ERR_PRIVATE);
        return DEPXC_ERR_PRIVATE;
    }
    e->suspend_value = value;
    if (peisef(dep_cx(e->session)->handle, e->runtime_state)) {
        caxer0push(c, DEPXC_ERR_RUNTIME);
        return DEPXC_ERR_RUNTIME;
    }
    return 0;
}

uint32_t depxccontinue(dep_execution *e)
{
    e->flags |= 0x04;
    return 0;
}

uint32_t depxcprivate(dep_execution *e)
{
    e->flags |= 0x01;
    return 0;
}

uint32_t depxcstopped(dep_execution *e, int32_t stopped)
{
    if (stopped)
        e->flags |= 0x40;
    else
        e->flags &= uint8_t(~0x40);
    return 0;
}

uint32_t depxcreset(ca_context *c, dep_execution *e)
{
    uint32_t status = 0;
    if (e->state == DEPXC_RUNNING || e->state == DEPXC_SUSPENDED) {
        peiabo(dep_cx(e->session)->handle, e->runtime_state);
        e->state = DEPXC_FAILED;
        dep_as_take_back(c, e);
        status = end_processing(c, e);
    }
    if ((e->flags & 0x02) && !(e->flags & 0x08))
        depxcdestroy(c, e);
    return status;
}

uint32_t depxcpureferenced(ca_context *c, dep_execution *e, dep_progunit *u, int32_t *referenced)
{
    *referenced = 0;
    if (e->state < DEPXC_INITIALISED || e->state > DEPXC_SUSPENDED || !u)
        return 0;
    dep_progunit *other = dep_counterpart(c, u);
    if (e->unit == u || (other && e->unit == other)) {
        *referenced = 1;
        return 0;
    }
    // The frames of a run under way name the units whose code they run.
    dep_session_context *cx = dep_cx(e->session);
    library_unit *code = u->fields.compiled;
    library_unit *other_code = other ? other->fields.compiled : nullptr;
    if (e->state != DEPXC_INITIALISED && e->runtime_state &&
        ((code && peiref(cx->handle, e->runtime_state, code)) ||
         (other_code && peiref(cx->handle, e->runtime_state, other_code))))
        *referenced = 1;
    return 0;
}

uint32_t depfrget(ca_context *c, dep_execution *e, void *frame, depfr_request *r)
{
    const uint32_t at = frame_address(frame);
    execution_record *er = e->runtime_state;
    pei_frame f{};
    if (!er || peifrm(er, at, &f) != 0) {
        caxer0push(c, DEPXC_ERR_NO_STACK);
        return DEPXC_ERR_NO_STACK;
    }
    int32_t current_line = 0;
    const uint32_t top = peicfm(er, &current_line);
    // The frame the given one called, found from the top: it holds the line the given one
    // stands at.
    uint32_t callee = 0;
    pei_frame below{};
    if (at != top)
        for (uint32_t k = top; k && peifrm(er, k, &below) == 0; k = below.caller)
            if (below.caller == at) {
                callee = k;
                break;
            }
    dep_progunit *unit = f.unit ? depluid2progunit(c, f.unit->slot, e->session) : nullptr;
    if (r->mask & 0x01)
        r->caller = frame_handle(f.caller);
    if (r->mask & 0x02)
        r->unit = unit;
    if (r->mask & 0x04)
        r->line = !unit || !unit->fields.compiled ? 0 : at == top ? current_line : callee ? below.caller_line : 0;
    if (r->mask & 0x08)
        r->depth = depth_of(er, at);
    if (r->mask & 0x10)
        r->value = f.arguments;
    if (r->mask & 0x20)
        r->callee = frame_handle(callee);
    if (r->mask & 0x40)
        depfrlocals(c, e, frame, &r->locals);
    return 0;
}

uint32_t depfrprint(ca_context *c, dep_execution *e, void *frame, int32_t outward)
{
    dep_session_context *cx = dep_cx(e->session);
    for (void *at = frame; at;) {
        depfr_request f{};
        f.mask = 0x01 | 0x02 | 0x04 | 0x08;
        if (uint32_t status = depfrget(c, e, at, &f))
            return status;
        std::string name = f.unit ? dep_unit_name(c, f.unit) : "";
        if (name.size() > 30)
            name.resize(30);
        auto text = [&](uint32_t code) {
            char *found = nullptr;
            uint32_t length = 0;
            const int32_t before = caxernerrors(c);
            std::string out;
            if (depstfind(c, e->session, 0, code, &found, &length) == 0 && found)
                out.assign(found, length);
            dep_free(c, found);
            while (caxernerrors(c) > before)
                caxerpop(c);
            return out;
        };
        if (name.empty())
            name = text(DEPFR_TEXT_UNNAMED).substr(0, 3);
        const std::string format = text(f.line ? DEPFR_TEXT_LINE : DEPFR_TEXT_NO_LINE);
        const char *strings[1] = {name.c_str()};
        const int32_t numbers[2] = {f.depth, f.line};
        char line[256];
        line[0] = '\0';
        const int32_t before = caxernerrors(c);
        dexstprintf(c, line, sizeof line - 1, format.c_str(), strings, 1, numbers, 2);
        while (caxernerrors(c) > before)
            caxerpop(c);
        std::strcat(line, "\n");
        if (uint32_t status = deiinmessage(c, cx->interpreter, line))
            return status;
        at = outward ? f.caller : nullptr;
    }
    return 0;
}

uint32_t depxcdestroy(ca_context *c, dep_execution *e)
{
    if (!e)
        return 0;
    dep_session_context *cx = dep_cx(e->session);
    end_processing(c, e);
    if (e->observers) {
        caoblnotify(c, e->observers, reinterpret_cast<uintptr_t>(e), DEPXC_EVENT_DESTROYED);
        caobldestroy(c, e->observers);
    }
    if (cx->observers)
        caobremove(c, cx->observers, reinterpret_cast<uintptr_t>(e));
    if (e->runtime_state)
        dep_as_release(c, e);
    if (cx->executions)
        calpfdelete(c, cx->executions, reinterpret_cast<uintptr_t>(e));
    // The session must not keep a context that is gone on its stack of suspended runs or as
    // its current one (the stack is destroyed with the session, the current one is read).
    if (cx->suspended)
        calpfdelete(c, cx->suspended, reinterpret_cast<uintptr_t>(e));
    if (cx->current_execution == e)
        cx->current_execution = nullptr;
    if (e->hits)
        calpdestroy(c, e->hits);
    if (e->arguments)
        depasdestroy(c, e->arguments);
    if (e->properties)
        caupldestroy(c, e->properties);
    if (e->runtime_state)
        peidcs(cx->handle, e->runtime_state);
    dep_free(c, e);
    return 0;
}
