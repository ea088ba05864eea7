// The comment viewer "ymbwrg": the current module's comment, read only, in a modal window
// that Close ends. The current module is the shell's current document's, or else the module
// of the report that is running (its previewer's menu asks for it).
#include <string>

#include "definition.h"
#include "dlg_internal.h"
#include "ymbdlg.h"
#include "ymbsh.h"

using namespace dlg;

namespace {

defhandle *current_module(run_context *rc)
{
    if (rc->ui_shell && rc->ui_shell->current && rc->ui_shell->current->module)
        return rc->ui_shell->current->module;
    return rc->current_module;
}

}  // namespace

std::string dlg_module_comment_text(run_context *rc, defhandle *module)
{
    std::string out;
    if (!module)
        return out;
    defhandle *comment = static_cast<defobj_header *>(defmem_lock(rc, module))->comment;
    defmem_unlock(rc, module);
    if (!comment)
        return out;
    defhandle *text = static_cast<defobj_text *>(defmem_lock(rc, comment))->text;
    defmem_unlock(rc, comment);
    char *copy = nullptr;
    fe_dm_get_string(rc, &copy, text);
    out = copy ? copy : "";
    fe_free_string(rc, &copy);
    return out;
}

dlg_state *dlg_module_comment_open(run_context *rc)
{
    defhandle *module = current_module(rc);
    if (!module)
        return nullptr;
    dlg_state *state = load_dialog(rc, "ymbwrg");
    if (!state)
        return nullptr;
    state->ok_item = 0;
    state->cancel_item = 100;
    state->focus_item = 100;
    if (ui_view *text = item_find_by_number(rc, state->content, 0))
        item_text_set(rc, text, dlg_module_comment_text(rc, module).c_str());
    return run_dialog(rc, state, 32, 0) ? state : nullptr;
}

void dlg_module_comment(run_context *rc)
{
    dlg_state *state = dlg_module_comment_open(rc);
    if (!state)
        return;
    ui_window *window = state->window;
    if (const int run = uiwnru(toolkit(rc), window); run != 0 && run != 9)
        toolkit_failed(rc, run);
    // Still open (the run ended without Close): its state is alive and goes with it.
    if (window && shell_find_window_by_number(rc, 32) == window)
        dlg_detach_item_listeners(rc, state);
}
