// The three item-type operations several item types share: taking part in a query's WHERE
// clause (always), copying the value of the item's copy-value-from source into a new record,
// and handing the keyboard focus from the item back to its canvas's window.
#include "iffrf_values.h"
#include "iffix.h"
#include "ifkzqn.h"
#include "iftbf.h"
#include "iw.h"
#include "kolvane.h"
#include "ifz.h"

int32_t iwit_answer_zero(pifgc, iffih) { return 0; }

int32_t iwit_copy_source_value(pifgc c, ifrc_record *record, iffih item, int32_t)
{
    iffi_item *source = item->copy_source;
    if (!source) return 0;
    ifbk *block = iffix_item_block(c, source);
    ifrc_record *current = block && block->runtime ? block->runtime->current : nullptr;
    if (!current) return 0;
    // The source's value as text, stored through the engine's value store, which converts
    // it to this item's datatype; an empty value is not copied.
    char *text = nullptr;
    size_t length = 0;
    if (const int32_t status = iffrf_item_value_copy(c, current, source, &text, &length)) return status;
    int32_t status = 0;
    if (text && length) status = ifmc_put_item_value(c, record, item, item->datatype, text, length, 0);
    ifzmsg_free(c, text);
    return status;
}

int32_t iwit_leave_focus(pifgc c, iffih item, int32_t)
{
    iwvch *canvas = iwwn_item_canvas(c, item);
    ut_context *tk = c->common->application;
    if (!canvas || !tk) return 0;
    if (canvas->flags & IWVC_IN_ROOT) {
        if (ui_view *parent = canvas->view ? uivwgp(tk, canvas->view) : nullptr) uifst(tk, parent);
    } else if (canvas->iwvc_wnd && canvas->iwvc_wnd->window) {
        uifst(tk, uiwngc(tk, canvas->iwvc_wnd->window));
    }
    return 0;
}
