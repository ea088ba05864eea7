// The scroll bars of multi-record blocks: made at form load where a block's definition asks
// for one, fed by the toolkit's scroll events, which go to the block when the form lets the
// mouse move the cursor there and are refused with the bell otherwise.
#include "ifkprg_scroll.h"

#include "ifkcu_window.h"
#include "ifz.h"
#include "kolvane.h"
#include "kolvane_controls.h"

namespace {

constexpr uint32_t kBarMade = 0x400000;

}  // namespace

// A block that already has its bar returns 0, so a repeated call makes nothing new. Without a
// toolkit or a parent window the bar record is still made and attached, just without a view.
int32_t ifkprg_create_block_scroll_bar(pifgc c, ifbk *block)
{
    ifbk_scroll_bar_definition *definition = block->scroll_bar_definition;
    if (!definition || block->scroll_bar) return 0;
    auto *bar = static_cast<ifkprg_scroll_bar *>(ifzmsg_calloc(c, sizeof(ifkprg_scroll_bar)));
    if (!bar) return 1;
    bar->engine = c;
    bar->block = block;
    // A block that displays no records counts as one, so the bar's maximum does not fall below its
    // minimum.
    const int32_t displayed = block->window.count > 0 ? block->window.count : 1;
    bar->minimum = 1;
    bar->maximum = bar->visible = displayed;
    const iffm *form = c->ifgc_cfm;
    // Windows count from 1: window 2 takes window_views[1], while 0 or a number above the count
    // leaves no parent.
    void *parent = form && definition->window >= 1 && definition->window <= form->window_view_count
                       ? form->window_views[definition->window - 1]
                       : nullptr;
    if (ut_context *toolkit = c->common->application; toolkit && parent) {
        ui_view_attrs view{};
        view.mask = UIVA_CALLBACK | UIVA_POSITION | UIVA_SIZE | UIVA_MASK2;
        view.callback = ifkprg_scroll_bar_event;
        view.user_data = bar;
        view.x = definition->x;
        view.y = definition->y;
        view.width = definition->width;
        view.height = definition->height;
        view.mask2 = UIVA2_MAPPED;
        view.mapped = 1;
        ui_scrollbar_attrs attrs{};
        attrs.mask = UISBA_HORIZONTAL | UISBA_PAGEINCREMENT;
        attrs.horizontal = definition->horizontal;
        attrs.pageincrement = int16_t(ifkcu_page_size(displayed));
        bar->view = uisbc(toolkit, static_cast<ui_view *>(parent), &view, &attrs);
    }
    block->scroll_bar = bar;
    definition->flags |= kBarMade;
    return 0;
}

int32_t ifkprg_destroy_block_scroll_bar(pifgc c, ifbk *block)
{
    ifkprg_scroll_bar *bar = block->scroll_bar;
    if (!bar) return 0;
    if (ut_context *toolkit = c->common->application; toolkit && bar->view) {
        // The callback is cleared before the view is destroyed, since its user data is the bar
        // freed below and an event sent during the destruction would still reach it.
        ui_view_attrs detach{};
        detach.mask = UIVA_CALLBACK;
        uivws(toolkit, static_cast<ui_view *>(bar->view), &detach);
        uivwd(toolkit, static_cast<ui_view *>(bar->view));
    }
    if (c->scroll_block == block) c->scroll_block = nullptr;
    block->scroll_bar = nullptr;
    ifzmsg_free(c, bar);
    return 0;
}

// The bar arrives as the view's user data. Events other than scrolls are ignored, and the result
// is 0 on every path.
int ifkprg_scroll_bar_event(ut_context *toolkit, ui_event *event, void *data)
{
    if (event->word[0] != UIEV_SCROLL) return 0;
    auto *bar = static_cast<ifkprg_scroll_bar *>(data);
    pifgc c = bar->engine;
    const ifxc *run = c->current_run;
    const int32_t limit = run ? run->mouse_limit : 0;
    // Without a run the scroll goes through. Limits 1 and 2 and a query state refuse it for any
    // block; limit 3 refuses it just for a block other than the current one.
    if (run && (limit == 1 || limit == 2 || run->query_state || (limit == 3 && run->block != bar->block))) {
        // The mouse may not take the cursor there: the bar jumps back where it was.
        ifz_ring_bell(c->common);
        if (toolkit && bar->view) {
            ui_scrollbar_attrs back{};
            back.mask = UISBA_THUMBVALUE;
            back.thumbvalue = int16_t(bar->position);
            uisbs(toolkit, static_cast<ui_view *>(bar->view), &back);
        }
        return 0;
    }
    // scroll_block is set whether or not a command was queued. The pending action needs both a
    // queued command and ICGC_MODAL_UP off.
    const int32_t queued = iftbf_scroll_block(c, event, bar);
    c->scroll_block = bar->block;
    if (queued && !(c->common->icgc_flg & ICGC_MODAL_UP)) {
        if (bar->block->scroll_bar_definition) bar->block->scroll_bar_definition->flags |= kBarMade;
        c->pending_kind = IFGC_ACTION_OPERATOR;
        c->pending_code = -3;
        if (toolkit) uiwsqu(toolkit);
    }
    return 0;
}
