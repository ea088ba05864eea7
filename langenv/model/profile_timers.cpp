// ZQN_PROF: the session's named stopwatches. The timers live in the session's property list,
// keyed by name, with the count of running ones beside it; the run loop of the execution
// contexts adds each slice's milliseconds to them (execution_contexts.cpp). Every operation
// suspends the run and goes on at once, so that a slice ends at each start and stop.
//
// Entry points: dedopregistericds, dedopfindtimer and the interface functions dedoptop and
// dedoptetime.
#include "model_internal.h"

#include <string>

namespace {

enum : int32_t { TOOL_ERROR = 302000, BAD_TIMER = 303001, ZQN_PROF_INDEX = 19 };
enum : int32_t { OP_CREATE = 1, OP_DESTROY = 2, OP_START = 3, OP_STOP = 4, OP_RESET = 5 };

struct prof_call {
    ca_context *c = nullptr;
    dep_session *session = nullptr;
    dep_session_context *cx = nullptr;
};

bool begin(void *call, prof_call *p)
{
    depcr_request r{};
    r.mask = 0x1 | 0x2;
    depcrget(call, &r);
    p->c = r.context;
    p->session = r.session;
    p->cx = r.session ? dep_cx(r.session) : nullptr;
    if (!p->cx || !p->cx->properties) {
        depcrraise(call, TOOL_ERROR);
        return false;
    }
    return true;
}

bool timer_name(prof_call &p, dep_argword *w, uint32_t i, std::string *out) { return dep_text_argument(p.c, w, i, out); }

void free_timer(ca_context *c, const char *, uintptr_t value, uintptr_t) { depcxtfree(c, 0, reinterpret_cast<void *>(value)); }

} // namespace

depcx_timer *dedopfindtimer(ca_context *c, void *call, ca_property_list *timers, const char *name)
{
    auto *timer = reinterpret_cast<depcx_timer *>(cauplsget(c, timers, name));
    if (!timer)
        depcrraise(call, BAD_TIMER);
    return timer;
}

void dedoptop(void *call, uint32_t arguments)
{
    prof_call p;
    if (!begin(call, &p))
        return;
    const depcr_param params[2] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_IN}};
    dep_argword w[3] = {};
    if (depcrload(call, arguments, params, 2, w, 3) != 0) {
        depcrraise(call, TOOL_ERROR);
        return;
    }
    depbi_request op{};
    op.mask = 0x1 | 0x2;
    depbiget(p.c, w, 0, DEP_MODE_IN, &op);
    const int32_t operation = op.null_flag ? 0 : static_cast<int16_t>(op.value & 0xFFFF);
    std::string name;
    if (!timer_name(p, w, 2, &name)) {
        depcrraise(call, BAD_TIMER);
        return;
    }
    ca_property_list *timers = p.cx->properties;
    depcx_timer *timer = nullptr;
    if (operation != OP_CREATE && !(timer = dedopfindtimer(p.c, call, timers, name.c_str())))
        return;
    // The running count follows the operations as they come, not the timer's state.
    auto &running = p.cx->property_word;
    switch (operation) {
    case OP_CREATE: {
        auto *fresh = static_cast<depcx_timer *>(dep_alloc(p.c, sizeof(depcx_timer)));
        if (!fresh || cauplsput(p.c, timers, free_timer, 0, name.c_str(), reinterpret_cast<uintptr_t>(fresh)) != 0) {
            depcxtfree(p.c, 0, fresh);
            depcrraise(call, TOOL_ERROR);
            return;
        }
        *fresh = depcx_timer{DEPCX_TIMER_IDLE, 0};
        break;
    }
    case OP_DESTROY:
        if (timer->state == DEPCX_TIMER_RUNNING)
            --running;
        if (cauplsremove(p.c, timers, name.c_str()) != 0) {
            depcrraise(call, TOOL_ERROR);
            return;
        }
        break;
    case OP_START:
        ++running;
        timer->state = DEPCX_TIMER_RUNNING;
        break;
    case OP_STOP:
        --running;
        timer->state = DEPCX_TIMER_STOPPED;
        break;
    case OP_RESET:
        timer->elapsed = 0;
        break;
    default:
        break;
    }
    // The slice ends here and the run goes on at once, so that the time up to this call is
    // accounted to the timers as they were.
    auto *e = static_cast<dep_execution *>(p.cx->current_execution);
    if (!e || depxccontinue(e) != 0 || depxcsuspend(p.c, e, 0) != 0)
        depcrraise(call, TOOL_ERROR);
}

void dedoptetime(void *call, uint32_t arguments)
{
    prof_call p;
    if (!begin(call, &p))
        return;
    const depcr_param params[2] = {{DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_BINARY_INTEGER, DEP_MODE_OUT}};
    dep_argword w[3] = {};
    std::string name;
    if (depcrload(call, arguments, params, 2, w, 3) != 0) {
        depcrraise(call, TOOL_ERROR);
        return;
    }
    if (!timer_name(p, w, 0, &name)) {
        depcrraise(call, BAD_TIMER);
        return;
    }
    depcx_timer *timer = dedopfindtimer(p.c, call, p.cx->properties, name.c_str());
    if (!timer)
        return;
    depbi_request r{};
    r.mask = 0x2;
    r.value = static_cast<int32_t>(timer->elapsed);
    depbiset(p.c, w, 1, DEP_MODE_OUT, &r);
    depcrstore(call, arguments, params, 2, w);
}

namespace {

const depcd_row zqn_prof_table[2] = {{dedoptop, 0}, {dedoptetime, 0}};

} // namespace

int32_t dedopregistericds(dep_session *session)
{
    return dep_register_builtin_package(session, DEP_PACKAGE_ZQN_PROF, ZQN_PROF_INDEX, zqn_prof_table, 2);
}
