// The toolkit application a run starts takes its memory from the run: its three allocation
// callbacks go through run memory, so that an exhausted run reports 200 or 201 for the
// toolkit's blocks as for its own and the run's memory context sees every block. The
// resource manager starts and stops with the application.
//
// Entry points: tk_mem_alloc, tk_mem_realloc, tk_mem_free, run_start_toolkit, run_stop_toolkit.
#include "kolvane.h"
#include "rem.h"
#include "runctl.h"
#include "ut_context.h"
#include "k25_messages.h"

void *tk_mem_alloc(void *run, size_t size)
{
    return rmem_alloc(static_cast<run_context *>(run), size);
}

void *tk_mem_realloc(void *run, void *block, size_t size)
{
    return rmem_realloc(static_cast<run_context *>(run), block, size);
}

// The toolkit may free a block after the run that started it has handed over to a nested
// run; the block then goes back through the run that is current, which shares the memory.
void tk_mem_free(void *, void *block)
{
    if (run_context *rc = run_current())
        rmem_free(rc, block);
}

int32_t run_start_toolkit(run_context *rc)
{
    auto *toolkit = static_cast<ut_context *>(rc->store_context);
    if (!rc->own_toolkit || !toolkit || toolkit->slot[UT_SLOT_APPLICATION])
        return 0;
    if (!ssuiaphi() && ssuiapst(0x400000, 0, 1) != 0) {
        err_report_message(rc, K25_WINDOW_SYSTEM_CANNOT_BE_STARTED, nullptr);
        return 3000;
    }
    ui_application_attrs a{};
    a.mask = 0x26;
    a.argc = 0;
    a.argv = nullptr;
    a.name = {const_cast<char *>(msg_text(rc, K25_TARVEX_RUNTIME)), -1, 0};
    a.alloc_user = rc;
    a.alloc = tk_mem_alloc;
    a.realloc = tk_mem_realloc;
    a.free = tk_mem_free;
    if (uiapst(toolkit, &a) != 0) {
        err_report_message(rc, K25_WINDOW_SYSTEM_CANNOT_BE_STARTED, nullptr);
        return 3000;
    }
    // The run's windows (the status window, the parameter form) are resources of the runner's
    // resource file.
    rem_startup start{};
    if (remsu(toolkit, &start) != 0) {
        uiapsh(toolkit);
        err_report_message(rc, K25_RESOURCE_MANAGER_COULD_NOT_BE_STARTED, nullptr);
        return 3020;
    }
    rc->started_toolkit = 1;
    return 0;
}

void run_stop_toolkit(run_context *rc)
{
    if (!rc->started_toolkit)
        return;
    rc->started_toolkit = 0;
    auto *toolkit = static_cast<ut_context *>(rc->store_context);
    remsd(toolkit);
    uiapsh(toolkit);
}
