// Report triggers that run before the run-time model exists (the triggers before and after
// the parameter form, and a module's other report triggers): run directly through the
// language environment in design callback mode 1, with a FALSE answer reported by trigger
// kind. A unit that gives no answer counts as TRUE, as every other trigger of the run does.
#include "bridge.h"

int32_t rttrig_run_report_trigger(run_context *rc, const rttrig_trigger *trigger)
{
    if (!trigger || !trigger->unit)
        return 1;
    deppu_request state{};
    state.mask1 = 0x10;
    if (deppuget(rc->ca, trigger->unit, &state) != 0 || !state.compiled) {
        err_report_message(rc, 1247, nullptr);
        return 0;
    }
    qro_bridge *b = qro_bridge_of(rc);
    if (!b || !b->session)
        return 0;
    int32_t previous = QRO_MODE_DESIGN;
    if (qroenv_switch_callbacks(rc, b->session, QRO_MODE_EDIT, &previous) != 0) {
        int32_t ignored;
        qroenv_switch_callbacks(rc, b->session, previous, &ignored);
        return 0;
    }
    uint8_t answer = 0;
    uint32_t failed = qroenv_run_trigger(rc, trigger->unit, trigger->name, &answer);
    int32_t ignored;
    qroenv_switch_callbacks(rc, b->session, QRO_MODE_DESIGN, &ignored);
    if (failed)
        return 0;
    if (!answer) {
        err_report_message(rc, trigger->kind == 10 ? 770 : trigger->kind == 11 ? 771 : 546, nullptr);
        return 0;
    }
    return 1;
}
