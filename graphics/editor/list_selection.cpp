// The list selection dialog "vgibsl": a list of texts shown modally, answering the index the
// user picked; Escape, a close or any button but OK answers cancelled and keeps the index.
#include "kolvane.h"
#include "rem_ui.h"
#include "vgi_dialogs.h"

namespace {

// Both callers test for null, which stands for a missing window, a window without a root view, or
// no "t" view below it.
ui_view *list_of(ut_context *tk, ui_window *window) {
    ui_view *root = window ? uiwngc(tk, window) : nullptr;
    return root ? remuvf(tk, root, "t") : nullptr;
}

// The list's selected index, or -1.
int32_t selected(ut_context *tk, ui_window *window) {
    ui_view *list = list_of(tk, window);
    ui_tlist_attrs a{};
    a.mask = 0x4;
    if (!list || uitlg(tk, list, &a) != 0)
        return -1;
    // An empty selection gives -1, and of several selected rows the first counts. The index is
    // copied out before uitlf takes the attributes back.
    const int32_t index = a.selectioncnt > 0 && a.selections ? a.selections[0] : -1;
    uitlf(tk, &a);
    return index;
}

// With no row selected, accepted becomes 0 and *r->index keeps the value vgibsl put there.
void pick(ut_context *tk, vgi_dialog *d, vgi_list_request *r) {
    const int32_t index = selected(tk, d->window);
    r->accepted = index >= 0;
    if (index >= 0)
        *r->index = index;
}

} // namespace

extern "C" int vgibsl_dialog(ut_context *tk, ui_event *event, void *record) {
    auto *d = static_cast<vgi_dialog *>(record);
    auto *r = static_cast<vgi_list_request *>(d->caller_data);
    switch (event->word[0]) {
    case UIEV_WIN_SHOWN:
        if (ui_view *list = list_of(tk, d->window))
            uitls(tk, list, &r->items);
        return 0;
    case 4204:
        // Unlike the OK button, this event leaves the window open when no row is selected.
        pick(tk, d, r);
        if (r->accepted)
            uiwnhi(tk, d->window);
        return 0;
    case UIEV_BUTTON_PRESSED: {
        char name[40] = "";
        remuvgn(tk, reinterpret_cast<ui_view *>(event->word[1]), name);
        // The first letter of the button's name decides. OK with no row selected still closes the
        // window, and vgibsl then reports cancelled; 'h' keeps the window open.
        if (name[0] == 'o') {
            pick(tk, d, r);
        } else if (name[0] == 'h') {
            vgibhlp(tk, event);
            r->accepted = 0;
            return 0;
        } else {
            r->accepted = 0;
        }
        uiwnhi(tk, d->window);
        return 0;
    }
    default:
        if (vgibesc(tk, event))
            r->accepted = 0;
        return 0;
    }
}

extern "C" vg_status vgibsl(graphics_context *ctx, void *view_object, const ut_tkstring *items, int32_t count,
                            int32_t *index, int32_t *cancelled) {
    // The dialog writes to this copy, which also serves as the one-element selection array, so the
    // caller's *index changes only after an accepted answer.
    int32_t picked = *index;
    vgi_list_request r{};
    r.items.mask = 0x6;
    r.items.itemcnt = count;
    r.items.items = const_cast<ut_tkstring *>(items);
    // An index outside the list preselects nothing: with count 3, index 2 selects the last row,
    // while 3 or -1 selects none.
    r.items.selectioncnt = picked >= 0 && picked < count ? 1 : 0;
    r.items.selections = &picked;
    r.index = &picked;
    const vg_status status = vgibsh(ctx, "vgi", "vgibsl", view_object, vgibsl_dialog, sizeof(vgi_dialog), &r, 1, vgvq);
    *cancelled = (status & 0xC0000000u) == 0xC0000000u || status == 0x9FFF05DEu || !r.accepted;
    if (!*cancelled)
        *index = picked;
    return status;
}
