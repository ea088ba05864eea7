// One control's value read out of a custom dialog's result: the list of (number, (kind, value,
// ...)) elements the dialog answers with.
#include "pendrax_internal.h"

#include <cstring>

using namespace pendrax;

namespace {

// The kinds whose value a script may read; labels and pictures have none.
bool has_value(const char *kind)
{
    for (const char *name : {"UI_ENTRY", "UI_CHECKBOX", "UI_RADIOBUTTON", "UI_RADIOGROUP", "UI_PULLDOWN",
                             "UI_LISTBOX", "UI_TOTALGROUP", "UI_ALTGROUP"})
        if (yvtxsm(kind, name, 32))
            return true;
    return false;
}

}  // namespace

extern "C" {

yvvl yvcugv(yvmmctx *context, yvpsparser *parser, yvnsspace *space, int32_t line, int32_t, void *result,
            uint32_t control, void *kind)
{
    if (!usable(context) || !parser)
        return yvvlmf(context);
    yvflstream *stream = yvlxgf(context, yvpsgl(context, parser));
    for (void *cell = result; cell && !yvlsmt(context, cell); cell = yvlscd(context, cell)) {
        yvvl element = yvlsca(context, cell);
        if (yvvltp(element) != YVVL_LIST)
            continue;
        void *pair = yvvlgd(context, element);
        if (yvlsmt(context, pair) || !yvvlin(context, yvlsca(context, pair)))
            continue;
        const uint32_t *number = yvnmrd(context, yvvlgd(context, yvlsca(context, pair)));
        if (!number || *number != control)
            continue;
        void *rest = yvlscd(context, pair);
        yvvl described = yvlsmt(context, rest) ? nullptr : yvlsca(context, rest);
        void *fields = yvvltp(described) == YVVL_LIST ? yvvlgd(context, described) : nullptr;
        yvvl own_kind = fields && !yvlsmt(context, fields) ? yvlsca(context, fields) : nullptr;
        const char *own = yvvltp(own_kind) == YVVL_ATOM ? yvsgrd(context, yvvlgd(context, own_kind)) : nullptr;
        const char *wanted = kind ? yvsgrd(context, kind) : nullptr;
        if (!own || !wanted || !yvtxsm(own, wanted, 32))
            return yvinms(context, parser, space, "TYPE_MISMATCH", stream, line, 701);
        if (!has_value(own))
            return nullptr;
        void *after = yvlscd(context, fields);
        return yvlsmt(context, after) ? nullptr : yvvlcp(context, space, yvlsca(context, after));
    }
    return yvinms(context, parser, space, "MISSING_ELEMENT_ID", stream, line, 702);
}

}  // extern "C"
