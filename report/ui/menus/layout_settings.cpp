// The designer's layout settings dialog "ymbwds" (command 400) and the properties command of
// an editor's selection (203): the layout's region choice, its second choice and eleven
// switches, kept in the SETTINGS word of both the layout and the parameter form.
//
// Entry points: dlg_layout_settings, dlg_layout_settings_open, sel_object_properties.
//
// SETTINGS: the low four bits hold the region (1, 2, 4 or 8), bits 0x10, 0x20 and 0x40 the
// second choice, bits 0x80 to 0x20000 the switches shown by check boxes 7 to 17 (box n shows
// bit 1 << n).
#include <cstdio>
#include <string>
#include <vector>

#include "definition.h"
#include "dialog_items.h"
#include "runctl.h"
#include "ymbdlg.h"
#include "ymbmenu.h"
#include "ymbsh.h"

namespace {

ut_context *toolkit(run_context *rc)
{
    return static_cast<ut_context *>(rc->store_context);
}

void show_pending(run_context *rc)
{
    if ((rc->pending_flags & ERR_PENDING_SET) && !(rc->pending_flags & ERR_PENDING_SHOWN))
        err_report_pending(rc);
}

ui_view *item(dlg_state *state, int32_t n)
{
    char name[16];
    std::snprintf(name, sizeof name, "%d", int(n));
    const ui_string text{name, -1, 0};
    return state->content ? uivwfn(toolkit(state->rc), state->content, &text) : nullptr;
}

// The layout and the parameter form of a report module.
struct report_parts {
    defhandle *layout = nullptr, *form = nullptr;
};

report_parts parts_of(run_context *rc, defhandle *module)
{
    report_parts p;
    auto *m = module ? static_cast<defobj_module *>(defmem_lock(rc, module)) : nullptr;
    if (m) {
        p.layout = m->layout;
        p.form = m->param_form;
        defmem_unlock(rc, module);
    }
    return p;
}

uint32_t settings_of(run_context *rc, defhandle *part)
{
    auto *h = part ? static_cast<defobj_header *>(defmem_lock(rc, part)) : nullptr;
    uint32_t settings = 0;
    if (h) {
        defobj_stored_int_get(rc, h, "SETTINGS", &settings);
        defmem_unlock(rc, part);
    }
    return settings;
}

void store_settings(run_context *rc, defhandle *part, uint32_t settings)
{
    auto *h = part ? static_cast<defobj_header *>(defmem_lock(rc, part)) : nullptr;
    if (!h)
        return;
    defobj_stored_int_set(rc, h, "SETTINGS", settings);
    h->state |= DEFS_CHANGED;
    defmem_unlock(rc, part);
}

constexpr int32_t kRegions[4] = {1, 2, 4, 8};
constexpr int32_t kChoices[3] = {0x10, 0x20, 0x40};

int32_t accept(dlg_state *state)
{
    run_context *rc = state->rc;
    shell_document_record *document = static_cast<shell_document_record *>(state->data);
    if (!shell_check_windows_saved(rc))
        return 0;
    if (!document || !document->module)
        return 1;
    uint32_t settings = 0;
    settings |= uint32_t(kRegions[state->radio_groups[0].selected]);
    settings |= uint32_t(kChoices[state->radio_groups[1].selected - 4]);
    for (int32_t n = 7; n <= 17; ++n)
        if (ui_view *box = item(state, n); box && item_checkbox_get(rc, box) == 1)
            settings |= 1u << n;
    const report_parts p = parts_of(rc, document->module);
    defobj_mark_modified(rc, document->module);
    store_settings(rc, p.layout, settings);
    store_settings(rc, p.form, settings);
    // The layout editor takes the new region and switches as its own.
    dlg_drawing_display display{};
    display.rc = rc;
    if (rc->ui_shell && rc->ui_shell->drawing_display && rc->ui_shell->drawing_display(rc, nullptr, &display) &&
        display.document == document && display.object_changed)
        display.object_changed(&display, nullptr);
    show_pending(rc);
    return 1;
}

}  // namespace

dlg_state *dlg_layout_settings_open(run_context *rc)
{
    shell_document_record *document = rc->ui_shell ? rc->ui_shell->current : nullptr;
    if (!document || !document->module)
        return nullptr;
    if (shell_raise_window(rc, 7))
        return nullptr;
    const report_parts p = parts_of(rc, document->module);
    if (!p.layout)
        return nullptr;
    dlg_state *state = dlg_state_create(rc);
    if (!state)
        return nullptr;
    state->window = shell_load_resource_window(rc, "ymbwds");
    state->content = state->window ? uiwnzContentView(state->window) : nullptr;
    state->radio_groups = static_cast<dlg_radio_group *>(rmem_alloc(rc, 2 * sizeof(dlg_radio_group)));
    if (!state->content || !state->radio_groups) {
        if (state->window)
            uiwnd(toolkit(rc), state->window);
        rmem_free(rc, state->radio_groups);
        rmem_free(rc, state);
        if (!(rc->pending_flags & ERR_PENDING_SET))
            err_set_pending(rc, 2, 1);
        show_pending(rc);
        return nullptr;
    }
    const uint32_t settings = settings_of(rc, p.layout);
    const int32_t region = (settings & 2) ? 1 : (settings & 4) ? 2 : (settings & 8) ? 3 : 0;
    const int32_t choice = (settings & 0x20) ? 5 : (settings & 0x40) ? 6 : 4;
    state->radio_count = 2;
    state->radio_groups[0] = {0, 3, region};
    state->radio_groups[1] = {4, 6, choice};
    state->focus_item = region;
    state->ok_item = 101;
    state->apply_item = 102;
    state->cancel_item = 100;
    state->accept_handler = accept;
    state->data = document;
    for (int32_t n = 0; n <= 6; ++n)
        if (ui_view *radio = item(state, n))
            item_radio_set(rc, radio, n == region || n == choice ? 1 : 0);
    for (int32_t n = 7; n <= 17; ++n)
        if (ui_view *box = item(state, n))
            item_checkbox_set(rc, box, (settings >> n) & 1);
    item_view_set_callback(rc, state->content, dlg_item_callback, state);
    dlg_track_item_changes(toolkit(rc), state->content, item(state, 101), item(state, 102), item(state, 100));
    uivwmt(toolkit(rc), state->content);
    if (shell_open_window(rc, state->window, 7, nullptr, nullptr, 0, dlg_detach_item_listeners, state, nullptr,
                          nullptr) != 0) {
        show_pending(rc);
        return nullptr;
    }
    return state;
}

void dlg_layout_settings(run_context *rc)
{
    dlg_layout_settings_open(rc);
}

void sel_object_properties(run_context *rc, ui_window *window)
{
    dlg_drawing_display display{};
    display.rc = rc;
    if (!rc->ui_shell || !rc->ui_shell->drawing_display || !rc->ui_shell->drawing_display(rc, window, &display))
        return;
    std::vector<vg_object *> selected;
    gob_collect_leaf_objects(display.root, selected);
    if (selected.empty()) {
        // Nothing selected in the layout: the layout's own settings.
        dlg_layout_settings(rc);
        return;
    }
    if (selected.size() >= 6) {
        char count[16];
        std::snprintf(count, sizeof count, "%zu", selected.size());
        const char *arguments[1] = {count};
        if (fe_alert(rc, 2, 20110, nullptr, 20100, 0, 10307, 1, 1, arguments) != 1)
            return;
    }
    // The layout objects' own property windows are the layout editor's (a double click);
    // this command raises nothing more here.
}
