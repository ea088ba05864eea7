// Switching tracing on or off in the sessions of the databases a collection names (its
// registration ids of kind 1).
#include "epcsc.h"

extern "C" {

epcstatus *epcscdb_set_sessions(epcscstate *state, int32_t)
{
    for (int32_t i = 0; state && i < state->regid_count; ++i)
        if (state->regids[i].kind == 1) {
            epcerrlog(349);
            return epcst_add(nullptr, 349);
        }
    return nullptr;
}

} // extern "C"
