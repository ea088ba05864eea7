// Library globals: status lists, the per-thread record and the library's attach and detach.
// All state that changes while a program traces lives in the per-thread record; a thread's
// record is made on first use and freed when the thread ends (its thread-local destructor
// stands for the thread-detach call of the library entry).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "epcbase.h"

namespace {

struct RecordOwner {
    trcglobal_rec *record = nullptr;
    ~RecordOwner();
};

thread_local RecordOwner owner;
void (*thread_end_hook)(void) = nullptr;

trcglobal_rec *make_record()
{
    auto *record = static_cast<trcglobal_rec *>(std::calloc(1, sizeof(trcglobal_rec)));
    if (!record)
        return nullptr;
    record->fallback[0] = 15;
    record->fallback_status = reinterpret_cast<epcstatus *>(record->fallback);
    return record;
}

void free_record(trcglobal_rec *record)
{
    if (record->error_log && record->error_log != stdout)
        std::fclose(record->error_log);
    epcmsb_close(&record->msb);
    core_lsf_end(record->lsf);
    epcerrlog_forget(record);
    std::free(record);
}

// A thread that ends while it traces, the main thread at exit included, first ends its
// tracing (its buffers reach their files and its process record is freed): the record must
// still be there for that.
RecordOwner::~RecordOwner()
{
    if (record && record->process_trace_context && thread_end_hook)
        thread_end_hook();
    if (record)
        free_record(record);
    record = nullptr;
}

epcmhook mapping_hook = nullptr;
void *mapping_hook_value = nullptr;
core_context process_core_context;

} // namespace

extern "C" {

int32_t epcglmetactx[3];
static epcstatus process_status = {{15, 0, 0, 0, 0}};
epcstatus *epcgmstatus = &process_status;
const epclpm_component slpmprodstab[1] = {{"lsf", core_lsf_create}};
const epclpm_library sslpmexedesc = {"zeruda"};

trcglobal_rec *trcglobal(void)
{
    if (!owner.record)
        owner.record = make_record();
    return owner.record ? owner.record : reinterpret_cast<trcglobal_rec *>(~uintptr_t(0));
}

epcstatus *trcglobal_ssepcgmstatus(void)
{
    trcglobal_rec *g = trcglobal();
    return g == reinterpret_cast<trcglobal_rec *>(~uintptr_t(0)) ? epcgmstatus : g->fallback_status;
}

int ss_trc_thread_detach(void)
{
    if (!owner.record)
        return 0;
    free_record(owner.record);
    owner.record = nullptr;
    return 1;
}

epcstatus *epcst_add(epcstatus *st, int32_t code)
{
    if (!st) {
        st = static_cast<epcstatus *>(core_alloc_zeroed(sizeof(epcstatus)));
        if (!st)
            st = trcglobal_ssepcgmstatus();
    }
    for (int32_t &slot : st->code)
        if (slot == 0) {
            slot = code;
            break;
        }
    return st;
}

int32_t epcst_first(const epcstatus *st)
{
    return st ? st->code[0] : 0;
}

void epcst_free(epcstatus *st)
{
    if (st && st != trcglobal_ssepcgmstatus() && st != epcgmstatus)
        core_free(st);
}

int32_t epcst_take(epcstatus *st)
{
    const int32_t code = epcst_first(st);
    epcst_free(st);
    return code;
}

void epc_on_thread_end(void (*hook)(void))
{
    thread_end_hook = hook;
}

void *ssepcminit(epcmhook callback, void *value)
{
    mapping_hook = callback;
    mapping_hook_value = value;
    return value;
}

epcmhook epcm_hook(void)
{
    return mapping_hook;
}

void epcminit(void) {}
void epclderrf(void) {}

void epclpinit(void)
{
    trcglobal_rec *g = trcglobal();
    if (g == reinterpret_cast<trcglobal_rec *>(~uintptr_t(0)))
        return;
    if (!g->core) {
        core_context_init(&process_core_context, nullptr, nullptr, nullptr);
        g->core = &process_core_context;
    }
    epcminit();
}

int32_t epclsfinit(void)
{
    trcglobal_rec *g = trcglobal();
    if (g == reinterpret_cast<trcglobal_rec *>(~uintptr_t(0)))
        return 88;
    if (g->lsf)
        return 0;
    g->lsf = slpmprodstab[0].entry();
    return g->lsf ? 0 : 88;
}
}
