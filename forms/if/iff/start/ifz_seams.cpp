// Where later parts of the forms runtime join the engine spine. Each function answers what a
// caller sees while its part is absent: the language binding has nothing to bind or end, item
// widgets have no views yet.
#include <cstdio>
#include <cstring>

#include "ca_check.h"
#include "ifkprg_scroll.h"
#include "ifz.h"
#include "kolvane.h"

int32_t iwvc_view_attribute(pifgc, const iffi_item *, int32_t) { return 0; }

void ifz_ring_bell(hicgc context)
{
    ++context->console.bells;
    if (context->application) uiwsbl(context->application);
}

void ifzmac_run_failure_message(pifgc context, int32_t status, const char *module)
{
    // Without a running form the failure goes to the invocation's message box.
    char format[512];
    const char *text = ifgc_message_text(context, 2020, format, sizeof format, nullptr);
    char out[600];
    std::snprintf(out, sizeof out, text && *text ? text : "%s: %d", module, int(status));
    sif_message_box(out);
}

int32_t ifdb_debug_hook_true() { return ifz_checks_on; }

// The console's insert-mode indicator shows the window system's mode (none headless without
// one).
int32_t itcn_insert_mode(hicgc context, int32_t *mode)
{
    ui_ws_attrs attrs{};
    attrs.mask = 0x80;
    if (mode) *mode = context->application && uiwsg(context->application, &attrs) == 0 ? attrs.flag80 : 0;
    return 0;
}

int32_t itcn_create_console(hicgc) { return 0; }

// The tool-integration glue keeps no engine context yet.

// The first block the cursor may enter.
ifbk *ifkupd_first_enterable_block(pifgc, ifbk *ring)
{
    for (ifbk *b = ring; b; b = b->next == ring ? nullptr : b->next)
        if (b->marks & IFBK_ENTERABLE) return b;
    return nullptr;
}


