// The trace settings dialog: the trace file, append or replace, and the kinds of trace records,
// taking effect at once through the trace facility. The file is opened once as a test before
// the settings change, so a replace empties it at that moment, before any trace output.
#include <cstdio>
#include <string>

#include "dialog_items.h"
#include "dlg_internal.h"
#include "ymbdlg.h"
#include "ymbsh.h"
#include "k25_messages.h"

using namespace dlg;

namespace {

// Entry i belongs to check box item 2 + i, both when the dialog is filled and when it is accepted:
// entry 3, value 8, is item 5. Reordering the table or renumbering the items changes which bit a
// box sets.
const uint8_t kOptionBits[7] = {1, 2, 4, 8, 16, 32, 64};

ui_view *item(run_context *rc, ui_view *content, int32_t number)
{
    return item_find_by_number(rc, content, number);
}

}  // namespace

// Without a trace record the items stay as they are. Otherwise every item found is overwritten,
// including edits not yet accepted.
void dlg_trace_settings_fill(run_context *rc, ui_view *content)
{
    const trc_settings *t = rc->trace;
    if (!t)
        return;
    if (ui_view *v = item(rc, content, 0))
        item_field_set_text(rc, v, t->file_name ? t->file_name : "");
    // A record made before any trace started has no mode: it shows append, the default.
    if (ui_view *v = item(rc, content, 1))
        item_poplist_set_index(rc, v, (t->mode & 2) && !(t->mode & 1) ? 1 : 0);
    const uint8_t options = t->options & 0x7F;
    // Zero options count as "all" only while no file is named; with a file name they show every
    // box clear. Options 5 tick items 2 and 4, while 127 ticks item 9 alone.
    const bool all = options == 127 || (options == 0 && (!t->file_name || !*t->file_name));
    if (ui_view *v = item(rc, content, 9))
        item_checkbox_set(rc, v, all ? 1 : 0);
    for (int32_t i = 0; i < 7; ++i)
        if (ui_view *v = item(rc, content, 2 + i))
            item_checkbox_set(rc, v, !all && (options & kOptionBits[i]) ? 1 : 0);
}

// Does nothing unless window 43, the number the dialog is run under, is found.
void dlg_trace_settings_refresh(run_context *rc)
{
    ui_window *window = shell_find_window_by_number(rc, 43);
    if (window)
        dlg_trace_settings_fill(rc, uiwnzContentView(window));
}

int32_t dlg_trace_settings_item_handler(int32_t event, dlg_state *state, int32_t number)
{
    if (event != UIEV_CHECKBOX_CHANGED || number < 2 || number > 9)
        return 0;
    run_context *rc = state->rc;
    ui_view *source = item(rc, state->content, number);
    // Only a box that is now ticked changes others. Unticking returns here, so all eight boxes can
    // end up clear.
    if (!source || !item_checkbox_get(rc, source))
        return 0;
    if (number == 9) {
        for (int32_t n = 2; n <= 8; ++n)
            if (ui_view *v = item(rc, state->content, n))
                item_checkbox_set(rc, v, 0);
    } else if (ui_view *all = item(rc, state->content, 9)) {
        item_checkbox_set(rc, all, 0);
    }
    return 0;
}

int32_t dlg_trace_settings_accept(dlg_state *state)
{
    run_context *rc = state->rc;
    ui_view *content = state->content;
    // The text is copied into a string before it is freed, so the later steps do not depend on the
    // field's buffer.
    char *text = item(rc, content, 0) ? item_field_get_text(rc, item(rc, content, 0)) : nullptr;
    std::string file = text ? text : "";
    fe_free_string(rc, &text);
    ui_view *mode_view = item(rc, content, 1);
    // Index 1 gives mode 2; any other index, or a missing list, gives mode 1.
    const int32_t mode = mode_view && item_poplist_get_index(rc, mode_view) == 1 ? 2 : 1;
    if (!file.empty()) {
        // Both modes create a missing file. An empty name skips this test and goes straight to the
        // settings change.
        std::FILE *f = std::fopen(file.c_str(), mode == 1 ? "a+" : "w+");
        if (!f) {
            err_set_message_arg(rc, 0, file.c_str(), 1);
            err_report_message(rc, K25_TRACE_FILE_CANNOT_BE_OPENED_TRACING, nullptr);
            return 0;
        }
        std::fclose(f);
    }
    int32_t options = 0;
    ui_view *all = item(rc, content, 9);
    if (all && item_checkbox_get(rc, all)) {
        options = 127;
    } else {
        for (int32_t i = 0; i < 7; ++i)
            if (ui_view *v = item(rc, content, 2 + i); v && item_checkbox_get(rc, v))
                options |= kOptionBits[i];
    }
    if (const uint32_t code = trc_change_settings(rc, file.c_str(), mode, options)) {
        // An error already pending is kept, and the returned code is used only when there is none.
        if (!pending(rc))
            err_set_pending(rc, 4, code);
        show_pending(rc);
        return 0;
    }
    return 1;
}

void dlg_trace_settings(run_context *rc)
{
    // The record must exist before the fill below, which returns early without one.
    if (!rc->trace && trc_settings_create(rc) != 0) {
        show_pending(rc);
        return;
    }
    // A dialog already open is raised with its current entries, not loaded or filled again.
    if (shell_raise_window(rc, 43))
        return;
    dlg_state *state = load_dialog(rc, "ymbwtr");
    if (!state)
        return;
    state->item_handler = dlg_trace_settings_item_handler;
    state->accept_handler = dlg_trace_settings_accept;
    state->focus_item = 0;
    state->ok_item = 101;
    state->apply_item = 102;
    state->cancel_item = 100;
    dlg_trace_settings_fill(rc, state->content);
    run_dialog(rc, state, 43, 21028);
}
