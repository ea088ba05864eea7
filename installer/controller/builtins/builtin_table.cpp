// The registration routine of the installer scripts' built-ins: the namespace of 251 buckets
// with every name of the script language's vocabulary bound to its entry and its argument
// types. A name whose family this controller does not carry yet is bound to an entry that
// raises NOT_AVAILABLE naming it, so a script meets a clear signal, never an unknown function.
#include "vantrel_builtins.h"

#include "builtin_support.h"
#include "controller_builtins.h"

#include <cstring>
#include <map>
#include <string>

namespace {

struct Row {
    const char *name;
    const char *types;  // in the order a script writes them, as builtin_table.def says
    bool skipped_on_win95;
};

const Row kTable[] = {
#define BUILTIN(name, types, skipped) {#name, types, skipped != 0},
#include "builtin_table.def"
#undef BUILTIN
};

static_assert(sizeof kTable / sizeof kTable[0] == 260);

yvvl type_token(const vantrel::Types &types, char code)
{
    switch (code) {
    case 'A': return types.any;
    case 'B': return types.boolean;
    case 'T': return types.atom;
    case 'N': return types.number;
    case 'S': return types.string;
    case 'G': return types.group;
    case 'P': return types.product;
    case 'R': return types.registry;
    case 'L': return types.list;
    default: return types.optional;
    }
}

yvvl not_available(yvmmctx *context, yvpsparser *parser, yvnsspace *space, yvflstream *stream, int32_t line,
                   yvfnfunction *function, int32_t count, yvvl *arguments)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    return vantrel::not_available(call, yvfngn(context, function));
}

}  // namespace

namespace vantrel {

yvvl not_available(const Call &call, void *name)
{
    yvinrecord *record = call.record();
    const char *text = name ? yvsgrd(call.context, name) : nullptr;
    std::string said = std::string("The built-in '") + (text ? text : "") + "' is not available in this installer.";
    void *value = yvsggn(call.context, call.stream, call.line, said.c_str());
    void *signal = value && record ? yvsnmk(call.context, yvammk(call.context, record->atoms, "NOT_AVAILABLE"), value,
                                            yvpsbf(call.context, call.stream), call.line)
                                   : nullptr;
    return signal ? signal : yvvlmf(call.context);
}

}  // namespace vantrel

extern "C" yvnsspace *vantrel_builtin_table(yvmmctx *context)
{
    yvnsspace *table = yvnsmk(context, nullptr, 251);
    if (!table)
        return nullptr;
    vantrel::Types types{yvvlmy(context),        yvvlmb(context, 1),      yvvlma(context, nullptr),
                         yvvlmn(context, nullptr), yvvlms(context, nullptr), yvvlmg(context, nullptr),
                         yvvlmp(context, nullptr), yvvlmr(context, nullptr), yvvlml(context, nullptr),
                         yvvlmo(context)};
    vantrel_add_system_builtins(context, table);
    std::map<std::string, yvfn_entry> entries;
    vantrel::controller_entries(entries);
    const char *system = yvsdgos();
    bool win95 = system && yvtxsm(system, "win95", 6);
    for (const Row &row : kTable) {
        if (row.skipped_on_win95 && win95)
            continue;
        auto found = entries.find(row.name);
        if (found == entries.end() && yvfnlu(context, table, row.name))
            continue;
        yvfnfunction *function = yvfnmk(context, found == entries.end() ? not_available : found->second, row.name);
        if (!function)
            continue;
        // The matcher reads the types front first and each is put in front: the last goes in first.
        for (size_t i = std::strlen(row.types); i-- > 0;)
            yvfnaa(context, function, type_token(types, row.types[i]));
        yvnsbn(context, table, yvvrmk(context, table, row.name), function);
    }
    return table;
}
