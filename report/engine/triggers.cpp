// Report triggers that run before the run-time model exists (the triggers before and after
// the parameter form, and a module's other report triggers): run directly through the
// language environment in design callback mode 1, with a FALSE answer reported by trigger
// kind. A unit that gives no answer counts as TRUE, as every other trigger of the run does.
// The unit's execution context is made and destroyed by the run itself (qroenv_run_trigger).
#include "bridge.h"

int32_t rttrig_open_context(run_context *rc, dep_session *session, dep_progunit *unit)
{
    deppu_request state{};
    state.mask1 = 0x10;
    if (deppuget(rc->ca, unit, &state) != 0 || !state.compiled) {
        err_report_message(rc, 1247, nullptr);
        return 0;
    }
    if (!session)
        return 0;
    int32_t previous = QRO_MODE_DESIGN;
    if (qroenv_switch_callbacks(rc, session, QRO_MODE_EDIT, &previous) != 0) {
        int32_t ignored;
        qroenv_switch_callbacks(rc, session, previous, &ignored);
        return 0;
    }
    return 1;
}

uint8_t rttrig_run_context(run_context *rc, dep_progunit *unit, const char *unit_name)
{
    uint8_t answer = 0;
    if (qroenv_run_trigger(rc, unit, unit_name, &answer) != 0)
        return 2;
    return answer ? 0 : 1;
}

void rttrig_close_context(run_context *rc, dep_session *session)
{
    int32_t ignored;
    qroenv_switch_callbacks(rc, session, QRO_MODE_DESIGN, &ignored);
}

int32_t rttrig_run_report_trigger(run_context *rc, const rttrig_trigger *trigger)
{
    if (!trigger || !trigger->unit)
        return 1;
    qro_bridge *b = qro_bridge_of(rc);
    if (!rttrig_open_context(rc, b ? b->session : nullptr, trigger->unit))
        return 0;
    const uint8_t outcome = rttrig_run_context(rc, trigger->unit, trigger->name);
    rttrig_close_context(rc, b->session);
    if (outcome == 1)
        err_report_message(rc, trigger->kind == 10 ? 770 : trigger->kind == 11 ? 771 : 546, nullptr);
    return outcome == 0;
}
