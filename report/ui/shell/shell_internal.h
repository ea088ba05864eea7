// What the shell's files share: the toolkit of the run, the pending-error helpers of the
// window lists, and window attribute reads.
#pragma once

#include "ca_list.h"
#include "ymbsh.h"

namespace shell {

inline ut_context *toolkit(run_context *rc)
{
    return static_cast<ut_context *>(rc->store_context);
}

inline bool pending(run_context *rc)
{
    return (rc->pending_flags & ERR_PENDING_SET) != 0;
}

// A common-area list failure: pending kind 1 with the area's stack saved and cleared.
void list_failed(run_context *rc);
// A toolkit failure: pending kind 2 with its status, unless a kind is set already.
void toolkit_failed(run_context *rc, int status);
// Shows the pending error once.
void show_pending(run_context *rc);
// The window list of a document (the shell's for null); null without a shell.
ca_list **window_list(run_context *rc, shell_document_record *document);
// The event record a window was opened with (null for display windows).
shell_window_event_record *event_record_of(run_context *rc, ui_window *window);
// A toolkit string over a text (not copied).
ui_string text_string(const char *text);

}  // namespace shell
