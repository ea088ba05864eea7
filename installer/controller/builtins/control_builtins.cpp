// The control and evaluation built-ins (the system queries, verify, install, deinstall and
// execute into the installation sequence, the control-flow signals, evaluate and set), the
// nested-outcome rule they share, and the string, path and time built-ins.
#include "controller_builtins.h"

#include "sequencer_internal.h"
#include "pendrax_model.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace vantrel {

namespace {

yvsqrecord *sequencer_of(const Call &call) { return vantrel_sequencer_of(call.session()); }

void *atom_named(const Call &call, const char *name) { return yvammk(call.context, call.record()->atoms, name); }

// A signal of the atom carrying the value, with the call's file and line.
yvvl signal_of(const Call &call, void *atom, yvvl value)
{
    void *signal = yvsnmk(call.context, atom, value, yvpsbf(call.context, call.stream), call.line);
    return signal ? signal : yvvlmf(call.context);
}

// The name of an ATOM value ("" for anything else).
const char *atom_text(yvmmctx *context, yvvl value)
{
    const char *text = yvvltp(value) == YVVL_ATOM ? yvsgrd(context, yvvlgd(context, value)) : nullptr;
    return text ? text : "";
}

yvvl no_sequencer(const Call &call) { return call.raise("OS_ERROR", 2200); }

VANTREL_ENTRY(operating_system_version)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    uint32_t major = 0, minor = 0;
    if (yvsdos(&major, &minor) != 0)
        return call.raise("OS_ERROR", 2200);
    return call.string(std::to_string(major) + "." + std::to_string(minor));
}

VANTREL_ENTRY(platform)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    const char *system = yvsdgos();
    if (!system || !(yvtxsm(system, "nt", 65535) || yvtxsm(system, "win95", 65535)))
        return call.raise("OS_ERROR", 2200);
    return call.string(system);
}

yvvl calling_owner(const Call &call) { return yvpsgr(call.context, call.parser); }

VANTREL_ENTRY(verify)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    yvsqrecord *sequencer = sequencer_of(call);
    if (!sequencer)
        return no_sequencer(call);
    yvvl outcome = verify_product(sequencer, call.argument(0), calling_owner(call), yvpsga(context, parser), 1);
    if (yvvltp(outcome) == YVVL_VOLUMEMAP)
        return call.anchor(outcome);
    return nested_outcome(call, outcome);
}

VANTREL_ENTRY(install)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    yvsqrecord *sequencer = sequencer_of(call);
    if (!sequencer)
        return no_sequencer(call);
    return nested_outcome(call, install_product(sequencer, call.argument(0), yvpsga(context, parser)));
}

VANTREL_ENTRY(deinstall)
{
    VANTREL_CALL;
    yvsqrecord *sequencer = sequencer_of(call);
    if (!context || context->state == 1 || !sequencer)
        return yvvlmf(context);
    return nested_outcome(call, deinstall_registration(sequencer, call.argument(0), calling_owner(call),
                                                       yvpsga(context, parser), 1));
}

VANTREL_ENTRY(execute)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    yvsqrecord *sequencer = sequencer_of(call);
    if (!sequencer)
        return no_sequencer(call);
    void *variable = yvvrmk(context, space, "current_script");
    yvvl kept = yvnslu(context, space, variable);
    yvvl kept_copy = yvvltp(kept) == YVVL_STRING ? yvvlcp(context, space, kept) : kept;
    char expanded[1024];
    yvnsspace *scope = space;
    if (yvistt(context, &scope, call.text(0).c_str(), expanded, sizeof expanded, 0, nullptr, nullptr, nullptr) != 0)
        return call.fail(23, 3004, call.text(0));
    uint32_t kind = yvpsgt(context, parser);
    if (kind == kExecute)
        kind = yvpsgc(context, parser);
    yvvl outcome = execute_script(sequencer, space, calling_owner(call), expanded, yvpsga(context, parser), kind,
                                  kept_copy);
    outcome = nested_outcome(call, outcome);
    if (kept_copy)
        yvnsbn(context, space, variable, kept_copy);
    return outcome;
}

VANTREL_ENTRY(return_builtin)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    switch (call.type(0)) {
    case YVVL_GROUP: return call.raise("TYPE_MISMATCH", 2101);
    case YVVL_PRODUCT: return call.raise("TYPE_MISMATCH", 2102);
    case YVVL_REGISTRY: return call.raise("TYPE_MISMATCH", 2103);
    default: break;
    }
    // The signal carries a copy of its own: a volume map is copied whole, as the list and the
    // plain values are by the language's copy.
    yvvl value = call.argument(0);
    if (yvvltp(value) == YVVL_VOLUMEMAP) {
        void *copy = yvvmcp(context, yvvlgd(context, value));
        return copy ? signal_of(call, yvammr(context, call.record()->atoms), yvvlmm(context, copy)) : yvvlmf(context);
    }
    return signal_of(call, yvammr(context, call.record()->atoms), yvvlcp(context, nullptr, value));
}

VANTREL_ENTRY(signal_builtin)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    yvvl value;
    if (count < 2) {
        value = yvvlms(context, yvsgmk(context, ""));
    } else {
        switch (call.type(1)) {
        case YVVL_GROUP: return call.raise("TYPE_MISMATCH", 2105);
        case YVVL_PRODUCT: return call.raise("TYPE_MISMATCH", 2106);
        case YVVL_REGISTRY: return call.raise("TYPE_MISMATCH", 2107);
        case YVVL_LIST: return call.raise("TYPE_MISMATCH", 2108);
        default: value = yvvlcp(context, nullptr, call.argument(1));
        }
    }
    return signal_of(call, yvvlgd(context, call.argument(0)), value);
}

yvvl flow_signal(const Call &call, void *atom, const char *said)
{
    if (yvvl stop = call.stopped())
        return stop;
    return signal_of(call, atom, yvvlms(call.context, yvsggn(call.context, call.stream, call.line, said)));
}

VANTREL_ENTRY(continue_builtin)
{
    VANTREL_CALL;
    return flow_signal(call, yvammc(context, call.record()->atoms), "Continue outside of block");
}

VANTREL_ENTRY(break_builtin)
{
    VANTREL_CALL;
    return flow_signal(call, yvammb(context, call.record()->atoms), "Break outside of block");
}

VANTREL_ENTRY(restart_installer)
{
    VANTREL_CALL;
    return flow_signal(call, yvamms(context, call.record()->atoms), "restart_installer");
}

// The namespace a scope atom names: 0 and the space, or the message of the failure.
uint32_t scope_named(const Call &call, int32_t index, uint32_t base, yvnsspace *&chosen)
{
    chosen = call.space;
    if (index >= call.count)
        return 0;
    if (!call.is(index, YVVL_ATOM))
        return base + 1;
    yvinrecord *record = call.record();
    if (call.atom_is(index, "LOCAL") || call.atom_is(index, "local"))
        return 0;
    char name[1024] = "";
    yvtxcp(name, atom_text(call.context, call.argument(index)), sizeof name - 1);
    std::string text = name;
    if (!text.empty() && text[0] == '\'')
        text.erase(0, 1);
    if (yvtxsm(text.c_str(), "LOCAL", 65535))
        return 0;
    if (yvtxsm(text.c_str(), "GLOBAL", 65535)) {
        chosen = record->global;
        return 0;
    }
    if (!yvtxsm(text.c_str(), "PARENT", 65535))
        return base + 2;
    yvnsspace *parent = yvnsgp(call.context, call.space);
    if (!parent || parent == record->product || parent == record->local_mode || parent == record->shared_mode ||
        parent == record->configuration_mode)
        return base + 3;
    chosen = parent;
    return 0;
}

VANTREL_ENTRY(evaluate)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    if (count < 1 || count > 2 || !(call.is(0, YVVL_ATOM) || call.is(0, YVVL_STRING)))
        return call.raise("ARGUMENT_MISMATCH", 2146);
    yvnsspace *chosen = nullptr;
    if (uint32_t failed = scope_named(call, 1, 2146, chosen))
        return call.raise(failed == 2149 ? "PARENT_NOT_FOUND" : "ARGUMENT_MISMATCH", failed);
    char name[1024] = "";
    if (call.is(0, YVVL_STRING))
        yvtxcp(name, call.text(0).c_str(), sizeof name - 1);
    else
        yvtxcp(name, atom_text(context, call.argument(0)), sizeof name - 1);
    const char *bare = name[0] == '\'' ? name + 1 : name;
    void *variable = yvvrmk(context, chosen, bare);
    if (yvvl value = yvnslu(context, chosen, variable))
        return value;
    void *said = yvsguv(context, stream, line, variable, 0);
    return signal_of(call, atom_named(call, "UNBOUND_VARIABLE"), said ? yvvlms(context, said) : nullptr);
}

VANTREL_ENTRY(set)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    if (count < 2 || count > 3)
        return call.raise("ARGUMENT_MISMATCH", 2140);
    if (!(call.is(0, YVVL_ATOM) || call.is(0, YVVL_STRING)))
        return call.raise("ARGUMENT_MISMATCH", 2141);
    yvnsspace *chosen = nullptr;
    if (uint32_t failed = scope_named(call, 2, 2141, chosen))
        return call.raise(failed == 2144 ? "PARENT_NOT_FOUND" : "ARGUMENT_MISMATCH", failed);
    char name[1024] = "";
    if (call.is(0, YVVL_STRING))
        yvtxcp(name, call.text(0).c_str(), sizeof name - 1);
    else
        yvtxcp(name, atom_text(context, call.argument(0)), sizeof name - 1);
    const char *bare = name[0] == '\'' ? name + 1 : name;
    void *variable = yvvrmk(context, chosen, bare);
    if (yvpsga(context, parser) & 1)
        yvnsbn(context, chosen, variable, yvvlcp(context, chosen, call.argument(1)));
    return nullptr;
}

VANTREL_ENTRY(not_builtin)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    return call.boolean(!call.truth(0));
}

VANTREL_ENTRY(unbound_variable)
{
    VANTREL_CALL;
    return call.stopped();
}

}  // namespace

yvvl nested_outcome(const Call &call, yvvl outcome)
{
    yvmmctx *context = call.context;
    if (!context || context->state == 1 || yvvltp(outcome) != YVVL_SIGNAL)
        return outcome;
    yvsytable *atoms = call.record()->atoms;
    void *atom = yvsnga(context, outcome);
    auto destroy = [](yvmmctx *c, void *v) { yvvlds(c, v); };
    if (yvamir(context, atoms, atom)) {
        yvvl value = yvsngv(context, outcome);
        yvvl copy = yvvlcp(context, call.space, value);
        if (copy == value && value)
            yvnsao(context, call.space, value);
        yvsnds(context, outcome, copy == value ? nullptr : static_cast<yvsy_destroy>(destroy));
        return copy;
    }
    if (yvamis(context, atoms, atom) || yvami1(context, atoms, atom) || yvami2(context, atoms, atom))
        return outcome;
    yvvl value = yvsngv(context, outcome);
    if (yvvltp(value) != YVVL_STRING || !yvsgsci(context, yvvlgd(context, value)))
        return outcome;
    void *head = yvsgsch(context, call.stream, call.line);
    void *joined = yvsgscc(context, head, yvvlgd(context, value));
    yvsgds(context, head);
    if (!joined)
        return outcome;
    void *signal = yvsnmk(context, atom, yvvlms(context, joined), yvpsbf(context, call.stream), call.line);
    if (!signal) {
        yvsgds(context, joined);
        return outcome;
    }
    yvsnds(context, outcome, destroy);
    return signal;
}

void control_entries(Entries &entries)
{
    entries["operating_system_version"] = operating_system_version;
    entries["platform"] = platform;
    entries["verify"] = verify;
    entries["install"] = install;
    entries["deinstall"] = deinstall;
    entries["execute"] = execute;
    entries["return"] = return_builtin;
    entries["restart_installer"] = restart_installer;
    entries["signal"] = signal_builtin;
    entries["continue"] = continue_builtin;
    entries["break"] = break_builtin;
    entries["evaluate"] = evaluate;
    entries["set"] = set;
    entries["not"] = not_builtin;
    entries["unbound_variable"] = unbound_variable;
}

void controller_entries(Entries &entries)
{
    control_entries(entries);
    string_entries(entries);
    list_entries(entries);
    group_entries(entries);
    product_entries(entries);
    registration_entries(entries);
    file_entries(entries);
}

}  // namespace vantrel
