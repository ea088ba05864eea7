// The runtime's registration calls: vur_init makes the thread's runtime context and its
// process record and registers a facility, vur_drop_fac and vur_exit_handler end the
// thread's tracing. All runtime state hangs off the thread's record; threads never share it.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "os_internal.h"
#include "runtime_internal.h"

namespace vur {

namespace {

// One flag for the whole process, while runtimes are per thread: the first thread to finish
// setting up installs the exit hooks for all.
std::once_flag exit_hook;

// Turns the all-ones pointer into null, so callers need only one test for a missing thread record.
trcglobal_rec *record()
{
    trcglobal_rec *g = trcglobal();
    return g == reinterpret_cast<trcglobal_rec *>(~uintptr_t(0)) ? nullptr : g;
}

// Writes `*code` only when it returns false.
bool version_ok(const char *version, int32_t *code)
{
    if (!version || !*version) {
        *code = 7;
        return false;
    }
    if (std::strlen(version) > 11) {
        *code = 3;
        return false;
    }
    return true;
}

// Frees the runtime and its process record but not collections, nodes or masks; vur_exit_handler
// must release those first.
void discard(Runtime *rt)
{
    if (rt->pro) {
        if (epcstatus *st = epcpro_delete(&epcgprocxt, rt->pro))
            epcst_free(st);
    }
    for (ContextBlock *block : rt->blocks)
        delete block;
    delete rt;
}

} // namespace

Runtime *runtime()
{
    trcglobal_rec *g = record();
    return g ? static_cast<Runtime *>(g->process_trace_context) : nullptr;
}

bool disabled()
{
    trcglobal_rec *g = record();
    return g && g->disabled;
}

// A null version matches any version, and the first match in slot order wins. The slot is tested
// first because vendor(), facility() and version() read through it.
Registration *find_registration(Runtime *rt, int32_t vendor, int32_t facility, const char *version)
{
    for (Registration &reg : rt->fac)
        if (reg.slot && reg.vendor() == uint32_t(vendor) && reg.facility() == uint32_t(facility) &&
            (!version || std::strncmp(reg.version(), version, 12) == 0))
            return &reg;
    return nullptr;
}

} // namespace vur

using namespace vur;

extern "C" {

// Arguments are checked before any state is made, so a bad call leaves nothing behind. The first
// good call on a thread builds its runtime; later calls reuse it and add a facility.
int32_t vur_init(int32_t, int32_t vendor, int32_t facility, const char *version, const char *regid, int32_t *flags,
                 int32_t **flags_out, int32_t highest, int32_t mode)
{
    int32_t code = 0;
    if (facility < 1 || facility > 9999999)
        return 2;
    if (!version_ok(version, &code))
        return code;
    if (regid && std::strlen(regid) > 256)
        return 4;
    if (regid && !*regid)
        regid = nullptr;
    if (highest < 1)
        return 71;
    // Mode 1 uses the caller's flag array and mode 2 hands out the address of the one in the slot,
    // so each needs its own pointer. Modes 3 to 5 give 78, anything else outside 0 to 2 gives 77.
    if (mode == 1 && !flags)
        return 76;
    if (mode == 2 && !flags_out)
        return 72;
    if (mode >= 3 && mode <= 5)
        return 78;
    if (mode < 0 || mode > 5)
        return 77;
    trcglobal_rec *g = record();
    if (!g)
        return 15;
    char value[16];
    const int n = core_config_get(nullptr, "VUR_DISABLED", 12, value, sizeof value - 1);
    // The length is compared too, so only exactly `TRUE` disables tracing: `TRUE1` has length 5
    // and `true` differs in its bytes.
    if (n == 4 && std::memcmp(value, "TRUE", 4) == 0) {
        g->disabled = 1;
        return 6;
    }
    auto *rt = static_cast<Runtime *>(g->process_trace_context);
    if (!rt) {
        rt = new (std::nothrow) Runtime;
        if (!rt)
            return 15;
        if (sepcoget_nodename(rt->nodename, sizeof rt->nodename) != 0) {
            delete rt;
            return 70;
        }
        char computer[17];
        sepcoget_sysinfo(computer, rt->os_text, sizeof rt->os_text);
        core_copy_text(rt->computer, sizeof rt->computer, computer);
        // Until this succeeds there is no process record to remove, so a plain delete is enough on
        // failure.
        if (epcstatus *st = epcpro_add(&epcgprocxt, &rt->pro)) {
            rt->pro = nullptr;
            delete rt;
            return epcst_take(st);
        }
        rt->pro_id = epcrf_word(rt->pro + PRO_ID);
        rt->pid = sepcoget_pid();
        epcrf_set_word(rt->pro + PRO_PID, uint32_t(rt->pid));
        sepcoget_username(reinterpret_cast<char *>(rt->pro + PRO_USER));
        // Published only once complete; after an earlier failure the pointer is still null and the
        // next vur_init starts afresh.
        g->process_trace_context = rt;
        // atexit covers the end of the process and the other hook the end of a thread. Running the
        // handler twice does no harm, as it returns when the thread has no runtime.
        std::call_once(exit_hook, [] {
            std::atexit(vur_exit_handler);
            epc_on_thread_end(vur_exit_handler);
        });
    }
    if (find_registration(rt, vendor, facility, version))
        return 8;
    Registration *reg = nullptr;
    // A runtime holds five facilities; with no free entry left, the call returns 54 without
    // claiming a slot in the process record.
    for (Registration &r : rt->fac)
        if (!r.slot) {
            reg = &r;
            break;
        }
    uint8_t *slot = nullptr;
    if (!reg || epcst_take(epcpro_claim_facility(rt->pro, uint32_t(vendor), uint32_t(facility), version, &slot)) != 0)
        return 54;
    *reg = Registration{};
    reg->slot = slot;
    epcrf_set_word(slot + PF_HIGHEST, uint32_t(highest));
    epcrf_set_word(slot + PF_MODE, uint32_t(mode));
    if (mode == 1)
        reg->caller = flags;
    if (mode == 2)
        *flags_out = reg->flags();
    if (regid) {
        uint32_t chain = epcrf_word(rt->pro + PRO_RIDCHAIN);
        uint32_t id = 0;
        if (epcstatus *st = epcrid_add(&epcgridcxt, rt->pro_id, &chain, 0, 0, uint32_t(vendor), uint32_t(facility),
                                       regid, &id, nullptr)) {
            // Clearing the slot and the registration frees both again, so the facility can be
            // registered anew after this failure.
            std::memset(slot, 0, PRO_FAC_SIZE);
            *reg = Registration{};
            return epcst_take(st);
        }
        epcrf_set_word(rt->pro + PRO_RIDCHAIN, chain);
        reg->regid = id;
        epcrf_set_word(slot + PF_REGID, id);
    }
    for (Collection *c = rt->adhoc; c; c = c->next)
        join_test(rt, c, reg, true);
    // Both numbers must match to skip the registered collections: the same vendor with facility 6
    // still joins them. Ad hoc collections were tested above for either case.
    if (!(vendor == VUR_SERVER_VENDOR && facility == VUR_SERVER_FACILITY)) {
        for (Collection *c : rt->slots)
            if (c)
                join_test(rt, c, reg, true);
        if (epcstatus *st = join_registered(rt, reg))
            return epcst_take(st);
    }
    return epcst_take(epcpro_update(&epcgprocxt, rt->pro));
}

// Ends the thread's tracing in dependency order: collections close while the process record and
// registrations still exist, then registry ids, nodes and masks go, and the runtime last.
void vur_exit_handler(void)
{
    trcglobal_rec *g = record();
    Runtime *rt = g ? static_cast<Runtime *>(g->process_trace_context) : nullptr;
    if (!rt)
        return;
    close_all(rt);
    uint32_t chain = epcrf_word(rt->pro + PRO_RIDCHAIN);
    if (chain != 0) {
        epcst_free(epcrid_remove_all(&epcgridcxt, rt->pro_id, &chain));
        epcrf_set_word(rt->pro + PRO_RIDCHAIN, 0);
    }
    for (Registration &reg : rt->fac) {
        while (epcpronode *node = reg.nodes) {
            reg.nodes = node->next;
            core_free(node);
        }
        core_free(reg.masks);
        // The `caller` array is not freed, since it belongs to the program.
        reg = Registration{};
    }
    if (rt->dropped)
        epcerrlog(402, int(rt->dropped));
    // Cleared before the runtime is freed, so runtime() cannot return a dangling pointer.
    g->process_trace_context = nullptr;
    discard(rt);
}

// A null version, or one not registered, skips the facility's own cleanup, yet the thread's
// tracing still ends and 0 is returned.
int32_t vur_drop_fac(int32_t vendor, int32_t facility, const char *version)
{
    Runtime *rt = runtime();
    if (!rt)
        return 58;
    if (Registration *reg = version ? find_registration(rt, vendor, facility, version) : nullptr) {
        if (reg->regid) {
            uint8_t *record = epcrf_address(&epcgridcxt, reg->regid, EPC_RID_SIZE);
            // The stored id is used only while its registry record still carries this process's
            // key; otherwise the removal is skipped.
            if (record && epcrf_word(record + RID_STATE) == 2 && epcrf_word(record + RID_KEY) == rt->pro_id) {
                const std::string text = epc::field_text(reinterpret_cast<char *>(record + RR_TEXT), 256);
                uint32_t chain = epcrf_word(rt->pro + PRO_RIDCHAIN);
                if (epcstatus *st = epcrid_remove(&epcgridcxt, rt->pro_id, &chain, uint32_t(vendor),
                                                  uint32_t(facility), text.c_str(), nullptr))
                    return epcst_take(st);
                epcrf_set_word(rt->pro + PRO_RIDCHAIN, chain);
            }
        }
        while (epcpronode *node = reg->nodes) {
            reg->nodes = node->next;
            core_free(node);
        }
        core_free(reg->masks);
        // Must come before vur_exit_handler, which deletes the process record this slot lies in.
        std::memset(reg->slot, 0, PRO_FAC_SIZE);
        *reg = Registration{};
    }
    vur_exit_handler();
    return 0;
}
}
