// Execution contexts: one run of a program unit's compiled code by the runtime (sulvane),
// with its state, observers and properties. While a context initialises or runs, the session
// records the unit and the context as current so that the runtime's calls back find them.
// Entry points: depxccreate, depxcget, depxcinit, depxcrun, depxcdestroy.
//
// States: 0 created (depxccreate), 1 initialised (depxcinit), 2 running and then 5 completed,
// 3 suspended or 4 failed (depxcrun); a refused run makes 4.
#include "model_internal.h"

#include "db.h"
#include "sulvane.h"

#include <cstdio>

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
    if (!e->observers || !e->runtime_state || !e->properties || !cx->executions ||
        calpinsert(c, cx->executions, -2, reinterpret_cast<uintptr_t>(e))) {
        e->arguments = nullptr;
        depxcdestroy(c, e);
        return nullptr;
    }
    e->state = DEPXC_CREATED;
    return e;
}

uint32_t depxcget(ca_context *c, dep_execution *e, depxc_request *r)
{
    const uint32_t m = r->mask;
    if (e->state == DEPXC_NOT_RUNNABLE && (m & (0x02 | 0x04 | 0x08 | 0x10 | 0x40 | 0x80 | 0x100))) {
        caxer0push(c, DEPXC_ERR_NOT_RUNNABLE);
        return DEPXC_ERR_NOT_RUNNABLE;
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

uint32_t depxcinit(ca_context *c, dep_execution *e, dep_progunit *u)
{
    dep_session_context *cx = dep_cx(e->session);
    library_unit *code = u->fields.compiled;
    if (!code) {
        caxer0push(c, DEPXC_ERR_NO_CODE);
        return DEPXC_ERR_NO_CODE;
    }
    e->unit = u;
    e->exception = 0;
    CurrentRun current(cx, u, e);
    uint32_t status = 0;
    if (peiics(cx->handle, e->runtime_state, code, 1) != 0) {
        caxer0push(c, DEPXC_ERR_INIT);
        status = DEPXC_ERR_INIT;
    }
    e->state = DEPXC_INITIALISED;
    return status;
}

uint32_t depxcrun(ca_context *c, dep_execution *e)
{
    dep_session_context *cx = dep_cx(e->session);
    if (e->state == DEPXC_NOT_RUNNABLE)
        return fail(c, e, DEPXC_ERR_NOT_RUNNABLE), 2;
    if (!e->unit)
        return fail(c, e, DEPXC_ERR_NO_UNIT), 2;
    if (e->state != DEPXC_INITIALISED && e->state != DEPXC_SUSPENDED)
        return fail(c, e, DEPXC_ERR_STATE), 2;
    // A run from its start hands the context's argument set to the runtime as the call's
    // arguments; the entry's parameters and its result are read and written there.
    if (e->state == DEPXC_INITIALISED && dep_as_hand_over(c, e)) {
        dep_as_release(c, e);
        e->state = DEPXC_FAILED;
        return 2;
    }
    const bool nested = (e->flags & 0x08) != 0;
    e->flags |= 0x08;
    {
        CurrentRun current(cx, e->unit, e);
        e->state = DEPXC_RUNNING;
        int32_t result = peirrc(cx->handle, e->runtime_state);
        e->exception = peigex(cx->handle, e->runtime_state);
        if (result == PEI_FINISHED) {
            e->state = DEPXC_COMPLETED;
        } else if (result == PEI_STOPPED) {
            e->state = DEPXC_SUSPENDED;
        } else if (result == PEI_UNHANDLED) {
            // An application error carries the database's own text when the connection has one.
            char text[512] = {};
            auto *lda = static_cast<upi_logon_area *>(cx->connection);
            if (e->exception >= 20000 && e->exception <= 29999 && lda && upigem(lda, text, sizeof text) > 0 &&
                text[0]) {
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
    }
    if (!nested)
        e->flags &= ~0x08;
    if (e->state != DEPXC_SUSPENDED)
        dep_as_take_back(c, e);
    const uint32_t state = e->state;
    if (state != DEPXC_SUSPENDED && (e->flags & 0x02) && !nested)
        depxcdestroy(c, e);
    return state == DEPXC_SUSPENDED ? 1 : state == DEPXC_COMPLETED ? 0 : 2;
}

uint32_t depxcdestroy(ca_context *c, dep_execution *e)
{
    if (!e)
        return 0;
    dep_session_context *cx = dep_cx(e->session);
    if (e->runtime_state)
        dep_as_release(c, e);
    if (cx->executions)
        calpfdelete(c, cx->executions, reinterpret_cast<uintptr_t>(e));
    if (e->observers)
        calpdestroy(c, e->observers);
    if (e->arguments)
        depasdestroy(c, e->arguments);
    if (e->properties)
        caupldestroy(c, e->properties);
    if (e->runtime_state)
        peidcs(cx->handle, e->runtime_state);
    dep_free(c, e);
    return 0;
}
