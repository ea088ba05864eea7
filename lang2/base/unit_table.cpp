// The session's unit table: a unit's slot is the high half of every node id of the unit, so
// a unit keeps the slot it got first for the rest of the session.
#include "istrond.h"

extern "C" uint16_t trel2d(psi_engine_context *ectx, pl_library_unit *unit)
{
    psi_session_record *s = ectx->session;
    for (uint32_t i = 0; i < s->unit_count; ++i)
        if (s->units[i] == unit)
            return static_cast<uint16_t>(i);
    if (s->unit_count == s->unit_capacity) {
        const uint32_t grown = s->unit_capacity ? s->unit_capacity + 10 : 20;
        const uint32_t bytes = grown * sizeof(pl_library_unit *);
        s->units = static_cast<pl_library_unit **>(
            s->units ? kghgrw(ectx->kctx, s->heap, s->units, 8192, bytes, nullptr, "PL: QROXDO")
                     : kghalf(ectx->kctx, s->heap, bytes, 1, nullptr, "PL: QROXDO"));
        s->unit_capacity = grown;
    }
    s->units[s->unit_count] = unit;
    return static_cast<uint16_t>(s->unit_count++);
}
