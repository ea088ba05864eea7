// Report triggers that run before the run-time model exists (the triggers before and after
// the parameter form, and a module's other report triggers): run directly through the
// language environment in design callback mode 1, with a FALSE answer reported by trigger
// kind. A unit that gives no answer counts as TRUE, as every other trigger of the run does.
// The unit's execution context is made and destroyed by the run itself (qroenv_run_trigger).
#include "bridge.h"

#include "definition.h"
#include "k25_messages.h"

int32_t rttrig_open_context(run_context *rc, dep_session *session, dep_progunit *unit)
{
    deppu_request state{};
    state.mask1 = 0x10;
    if (deppuget(rc->ca, unit, &state) != 0 || !state.compiled) {
        err_report_message(rc, K25_PROGRAM_UNIT_OF_REPORT_HAS_NO, nullptr);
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
        err_report_message(rc,
                           trigger->kind == 10   ? K25_BEFORE_PARAMETER_FORM_TRIGGER_RETURNED_FALSE
                           : trigger->kind == 11 ? K25_AFTER_PARAMETER_FORM_TRIGGER_RETURNED_FALSE
                                                 : K25_PARAMETER_VALUE_IS_NOT_VALID_OR,
                           nullptr);
    return outcome == 0;
}

int32_t qroenv_run_form_trigger(run_context *rc, int32_t kind)
{
    auto *m = rc->current_module ? static_cast<defobj_module *>(defmem_lock(rc, rc->current_module)) : nullptr;
    if (!m)
        return 1;
    defhandle *trigger = kind >= DEFPU_REPORT_FIRST && kind <= DEFPU_REPORT_LAST ? m->triggers[kind - DEFPU_REPORT_FIRST]
                                                                               : nullptr;
    defmem_unlock(rc, rc->current_module);
    auto *object = trigger ? static_cast<defobj_text *>(defmem_lock(rc, trigger)) : nullptr;
    if (!object)
        return 1;
    const std::string body = defmem_text(rc, object->text);
    const std::string name = defmem_text(rc, object->h.name);
    defmem_unlock(rc, trigger);
    qro_bridge *b = qro_bridge_of(rc);
    if (!b || (!b->session && qroenv_init_runtime(rc) != 0) || !b->session) {
        // The language environment did not start: its failure is the run's pending error.
        if ((rc->pending_flags & ERR_PENDING_SET) && !(rc->pending_flags & ERR_PENDING_SHOWN))
            err_report_pending(rc);
        return 0;
    }
    if (!b->parameter_binding.get)
        b->parameter_binding = qroenv_parameter_binding(rc);
    // The trigger may read and set the parameters, which are all there is before the run.
    dep_progunit *unit = qrounit_compile_trigger(rc, kind, name.c_str(), body, &b->parameter_binding);
    std::string refused;
    if (!unit) {
        err_report_message(rc, K25_PROGRAM_UNIT_IS_NOT_COMPILED, nullptr);
        return 0;
    }
    if (!qrounit_signature_suits_object(rc, unit, kind, nullptr, &refused, 0)) {
        deppudestroy(rc->ca, unit);
        return 0;
    }
    int32_t valid = 0;
    if (qroenv_bind_module(rc, b->session, nullptr, &b->parameter_binding, nullptr) == 0) {
        const int32_t previous = b->trigger_kind;
        b->trigger_kind = QRO_TRIGGERS_REPORT;
        const rttrig_trigger run{static_cast<uint8_t>(kind), unit, name.c_str()};
        valid = rttrig_run_report_trigger(rc, &run);
        b->trigger_kind = previous;
    }
    deppudestroy(rc->ca, unit);
    return valid;
}
