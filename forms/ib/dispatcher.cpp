// The built-in dispatcher: every forms built-in that compiled code calls arrives here with
// its code, finds the language-integration context through the call's session, and ends in
// an outcome the engine and the language both see.
#include "ib.h"

#include "dep.h"
#include "ic_check.h"
#include "ifgc.h"
#include "ifz.h"

namespace {

enum : int32_t { kCodes = 277 };

// The integration context the session carries as its host data.
ipgch integration_of(void *call)
{
    depcr_request r{};
    r.mask = 0x1;
    if (depcrget(call, &r) || !r.session) return nullptr;
    depcx_request x{};
    x.mask0 = 0x81;
    if (depcxget(r.session, &x)) return nullptr;
    void *host = reinterpret_cast<void *>(x.host_data);
    IFZ_CHECK(icci(host), "ibm");
    return icci(host) ? static_cast<ipgch>(host) : nullptr;
}

} // namespace

void ibfrun_run_builtin(void *call, uint32_t, int32_t code)
{
    ipgch context = integration_of(call);
    auto *engine = context ? static_cast<pifgc>(context->form) : nullptr;
    if (engine && (code < 0 || code >= kCodes)) ifzmsg_issue(engine, 115);
    // A code without an action ends the trigger as fatal.
    if (engine) engine->result = 2;
    depcrraise(call, -FORM_FATAL_ERROR);
}

// The menu runtime is not part of this library: a menu built-in ends its code as fatal.
void ibm_menu_builtin(void *call, uint32_t, int32_t) { depcrraise(call, -FORM_FATAL_ERROR); }
