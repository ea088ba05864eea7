// What the dialog files share: the run's toolkit, the pending-error helpers, items found by
// name, the refusal that brings a field to the front, and the common dialog start.
#pragma once

#include "ymbdlg.h"

namespace dlg {

// The word of the shell record's state words that holds the dialog marker.
enum { DLG_MARKER_WORD = 4 };

inline ut_context *toolkit(run_context *rc)
{
    return static_cast<ut_context *>(rc->store_context);
}

inline bool pending(run_context *rc)
{
    return (rc->pending_flags & ERR_PENDING_SET) != 0;
}

void toolkit_failed(run_context *rc, int status);
void show_pending(run_context *rc);
// The view below content whose resource name is name (depth first), or null.
ui_view *named_item(run_context *rc, ui_view *content, const char *name);
// A refused value: its tab page to the front, the focus on it and its text selected.
void refuse_at(run_context *rc, ui_view *content, ui_view *field);
// A new state over the named resource window; null with the failure shown.
dlg_state *load_dialog(run_context *rc, const char *resource);
// Attaches the common callback, tracks the OK/Apply/Cancel group and opens the window through
// the shell: 1, or 0 with the failure shown.
int32_t run_dialog(run_context *rc, dlg_state *state, int32_t kind, int32_t help_context);
// Makes the state's cancel push button the window's cancel button, which Escape presses.
void escape_cancels(run_context *rc, dlg_state *state);
// The keyboard focus of the dialog's window to its focus item (else its first focusable
// view), which the window gives the keyboard to once it is active: the keys a person types
// reach the dialog, not the window below it.
void focus_first_item(run_context *rc, dlg_state *state);

}  // namespace dlg
