// A user parameter's validation trigger, run when a value is given for the parameter
// (rtparam_validate_value through run_context::validate_parameter).
//
// Entry points: qroenv_validate_parameter, qroenv_parameter_binding.
//
// The trigger is a program-unit object of the parameter (its formula slot, TYPE 12): its body
// is wrapped as a boolean function named after the parameter and compiled once per run in the
// run's session, against the module's parameters as bind variables. The unit's recorded bind
// references decide whether it runs: a trigger that names anything besides its own parameter
// cannot judge a value given before the others are known, so such a value is taken as it is.
#include "bridge.h"

#include "definition.h"
#include "numdate.h"
#include "k25_messages.h"

#include <strings.h>

#include <cstring>

namespace {

// The current module's parameter of that name (system or user): its type and its own name,
// under which run control keeps its value; false when there is none.
bool parameter_named(run_context *rc, const char *name, uint8_t *type, std::string *own_name)
{
    defhandle *object = rc->current_module ? defobj_find_by_name(rc, rc->current_module, DEFK_COLUMN, name) : nullptr;
    auto *c = object ? static_cast<defobj_column *>(defmem_lock(rc, object)) : nullptr;
    if (!c)
        return false;
    const bool parameter = c->source == 2 || c->source == 3;
    *type = c->data_type;
    *own_name = defmem_text(rc, c->h.name);
    defmem_unlock(rc, object);
    return parameter;
}

// A NUMBER parameter (DATA_TYPE 1) is a number to the units; every other parameter, a DATE
// (2) included, is its value's text.
int32_t value_kind(uint8_t data_type) { return data_type == 1 ? 2 : 1; }

int32_t parameter_kind(void *data, const char *name)
{
    uint8_t type = 0;
    std::string own;
    if (!parameter_named(static_cast<run_context *>(data), name, &type, &own))
        return 0;
    return value_kind(type);
}

int32_t parameter_get(void *data, const char *name, qro_value *value)
{
    auto *rc = static_cast<run_context *>(data);
    uint8_t type = 0;
    std::string own;
    if (!parameter_named(rc, name, &type, &own))
        return 2001;
    const char *text = run_param_get(rc, rc->current_module, own.c_str());
    *value = qro_value{value_kind(type), "", !text || !*text};
    if (value->null)
        return 0;
    if (value->kind != 2) {
        value->bytes = text;
        return 0;
    }
    // A number goes to the units in its stored form, without the length byte.
    uint8_t number[numdate::EVN_VALUE_SIZE] = {};
    size_t consumed = 0;
    if (numdate::evn_from_text(text, std::strlen(text), number, &consumed) != 0)
        value->null = true;
    else
        value->bytes.assign(reinterpret_cast<const char *>(number + 1), number[0]);
    return 0;
}

int32_t parameter_set(void *data, const char *name, const qro_value &value)
{
    auto *rc = static_cast<run_context *>(data);
    uint8_t type = 0;
    std::string own;
    if (!parameter_named(rc, name, &type, &own))
        return 2002;
    std::string text;
    if (!value.null) {
        if (value.kind == 1)
            text = value.bytes;
        else if (rtval_to_text(rc, reinterpret_cast<const uint8_t *>(value.bytes.data()),
                               static_cast<uint32_t>(value.bytes.size()), value.kind, 0, 0, 0, &text))
            return 2002;
    }
    run_param_set(rc, rc->current_module, own.c_str(), text.c_str());
    return 0;
}

// The trigger's unit and its name, compiled once per run against the parameters; a null
// unit when it does not compile (733 reported).
const qro_bridge::named_unit *trigger_unit(run_context *rc, defhandle *trigger, const std::string &parameter)
{
    qro_bridge *b = rc->bridge;
    auto known = b->validation_units.find(trigger);
    if (known != b->validation_units.end())
        return known->second.unit ? &known->second : nullptr;
    auto *object = static_cast<defobj_text *>(defmem_lock(rc, trigger));
    if (!object)
        return nullptr;
    const std::string body = defmem_text(rc, object->text);
    std::string name = defmem_text(rc, object->h.name);
    if (name.empty())
        name = parameter;
    const int32_t kind = object->type ? static_cast<int32_t>(object->type) : static_cast<int32_t>(DEFPU_COLUMN_CODE);
    defmem_unlock(rc, trigger);

    dep_progunit *unit = qrounit_compile_trigger(rc, kind, parameter.c_str(), body, &b->parameter_binding);
    std::string refused;
    if (!unit) {
        err_report_message(rc, K25_PROGRAM_UNIT_IS_NOT_COMPILED, nullptr);
    } else if (!qrounit_signature_suits_object(rc, unit, kind, nullptr, &refused, 0)) {
        deppudestroy(rc->ca, unit);
        unit = nullptr;
    }
    // A trigger that failed is not compiled again for every value.
    qro_bridge::named_unit &kept = b->validation_units[trigger];
    kept = {unit, name};
    return unit ? &kept : nullptr;
}

// Whether the unit's bind references name any object but `parameter`.
bool refers_beyond(run_context *rc, dep_progunit *unit, const std::string &parameter)
{
    deppu_request q{};
    q.mask1 = 0x80000000u;
    q.mask2 = 0x2;
    if (deppuget(rc->ca, unit, &q) != 0)
        return true;
    const std::vector<std::string> &names = rc->bridge->bind_names;
    for (int32_t i = 0; q.bind_refs && i < calpnitems(rc->ca, q.bind_refs); ++i) {
        depbr_request r{0x3, 0, 0};
        depbrget(rc->ca, reinterpret_cast<dep_bindref *>(calpitem(rc->ca, q.bind_refs, i)), &r);
        if (r.number < 1 || r.number > names.size() || strcasecmp(names[r.number - 1].c_str(), parameter.c_str()) != 0)
            return true;
    }
    return false;
}

} // namespace

qro_binding qroenv_parameter_binding(run_context *rc)
{
    return qro_binding{rc, parameter_get, parameter_set, parameter_kind};
}

int32_t qroenv_validate_parameter(run_context *rc, defhandle *parameter, const char *value)
{
    auto *column = static_cast<defobj_column *>(defmem_lock(rc, parameter));
    if (!column)
        return -1;
    defhandle *trigger = column->formula;
    const std::string name = defmem_text(rc, column->h.name);
    defmem_unlock(rc, parameter);
    if (!trigger)
        return 1;
    qro_bridge *b = qro_bridge_of(rc);
    if (!b || (!b->session && qroenv_init_runtime(rc) != 0) || !b->session)
        return -1;
    if (!b->parameter_binding.get)
        b->parameter_binding = qroenv_parameter_binding(rc);
    const qro_bridge::named_unit *unit = trigger_unit(rc, trigger, name);
    if (!unit)
        return 0;
    if (value && refers_beyond(rc, unit->unit, name))
        return 1;
    if (value)
        run_param_set(rc, rc->current_module, name.c_str(), value);
    if (qroenv_bind_module(rc, b->session, nullptr, &b->parameter_binding, nullptr) != 0)
        return -1;
    const int32_t kind = b->trigger_kind, validating = b->validating_parameter;
    b->trigger_kind = QRO_TRIGGERS_REPORT;
    b->validating_parameter = 1;
    const rttrig_trigger run{DEFPU_COLUMN_CODE, unit->unit, unit->name.c_str()};
    const int32_t valid = rttrig_run_report_trigger(rc, &run);
    b->trigger_kind = kind;
    b->validating_parameter = validating;
    return valid;
}
