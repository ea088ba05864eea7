// Text import and export: the focused text item of a window filled from a chosen file, or
// written into one (its selection, or all of it when nothing is selected).
#include "dialog_items.h"
#include "dlg_internal.h"
#include "kolvane_controls.h"
#include "ymbdlg.h"
#include "ymbsh.h"

using namespace dlg;

namespace {

// The window's focused text item when it is enabled, with its selection; null otherwise.
ui_view *focused_text_item(run_context *rc, ui_window *window, dlg_file_item *data)
{
    ut_context *tk = toolkit(rc);
    ui_view *view = window ? uifso(tk, window) : nullptr;
    if (!view || !item_is_enabled(tk, view))
        return nullptr;
    ui_view_class *cls = uivwgc(tk, view);
    if (cls == uifivc(tk)) {
        ui_field_attrs a{};
        a.mask = UIFIA_SELECTION;
        if (uifig(tk, view, &a) != 0)
            return nullptr;
        data->selection_start = a.fselect;
        data->selection_end = a.lselect;
        uifif(tk, &a);
    } else if (cls == uitevc(tk)) {
        ui_tedit_attrs a{};
        a.mask = UITEA_SELECTION;
        if (uiteg(tk, view, &a) != 0)
            return nullptr;
        data->selection_start = a.fselect;
        data->selection_end = a.lselect;
        uitef(tk, &a);
    } else {
        return nullptr;
    }
    data->item = view;
    return view;
}

void run(run_context *rc, ui_window *window, int32_t refusal, int32_t title, uint32_t kinds, dlg_accept_fn done)
{
    dlg_file_item data{};
    ui_view *view = focused_text_item(rc, window, &data);
    if (!view) {
        err_report_message(rc, refusal, nullptr);
        return;
    }
    dlg_run_file_dialog(rc, title, kinds, done, view, &data);
    show_pending(rc);
}

}  // namespace

void item_import_text_file(run_context *rc, ui_window *window)
{
    run(rc, window, 533, 10320, DLG_KIND_TEXT, dlg_file_result_to_file_item);
}

void item_export_text_file(run_context *rc, ui_window *window)
{
    run(rc, window, 534, 10321, DLG_KIND_ALL, dlg_file_result_to_text_item);
}
