// The comment viewer "ymbwrg": the current module's comment, read only, in a modal window
// that Close ends. The current module is the shell's current document's, or else the module
// of the report that is running (its previewer's menu asks for it). Also the designer's module
// information dialog "ymbwgi": who made and changed the module, when and with which version,
// and its comment, which OK stores.
#include <algorithm>
#include <string>

#include "core.h"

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

// ---- Module information "ymbwgi" ---------------------------------------------------------------

namespace {

std::string handle_text(run_context *rc, defhandle *text)
{
    char *copy = nullptr;
    fe_dm_get_string(rc, &copy, text);
    std::string out = copy ? copy : "";
    fe_free_string(rc, &copy);
    return out;
}

std::string date_text(const uint8_t date[7])
{
    static const uint8_t none[7] = {};
    if (std::equal(date, date + 7, none))
        return {};
    char text[64];
    const int n = core_date_to_text(date, "DD-MON-YYYY HH24:MI:SS", text, sizeof text - 1);
    return std::string(text, size_t(n > 0 ? n : 0));
}

// Items: 0 to 2 who made the module, when and with which version; 3 to 5 the same of its last
// change; 6 the comment; 100 OK, 101 Cancel.
int32_t module_info_accept(dlg_state *s)
{
    run_context *rc = s->rc;
    defhandle *module = current_module(rc);
    if (!module)
        return 1;
    char *typed = item_text_get(rc, item_find_by_number(rc, s->content, 6));
    auto *h = static_cast<defobj_header *>(defmem_lock(rc, module));
    defhandle *comment = h->comment;
    defmem_unlock(rc, module);
    if (!comment && defobj_create(rc, module, DEFK_COMMENT, &comment) && comment) {
        static_cast<defobj_header *>(defmem_lock(rc, module))->comment = comment;
        defmem_unlock(rc, module);
    }
    if (comment) {
        auto *text = static_cast<defobj_text *>(defmem_lock(rc, comment));
        if (defhandle *stored = fe_dm_set_string(rc, text->text, typed ? typed : ""))
            text->text = stored;
        defmem_unlock(rc, comment);
    }
    fe_free_string(rc, &typed);
    defobj_mark_modified(rc, module);
    static_cast<defobj_header *>(defmem_lock(rc, module))->state |= 2;
    defmem_unlock(rc, module);
    return 1;
}

}  // namespace

dlg_state *dlg_module_info_open(run_context *rc)
{
    defhandle *module = current_module(rc);
    if (!module)
        return nullptr;
    dlg_state *state = load_dialog(rc, "ymbwgi");
    if (!state)
        return nullptr;
    state->accept_handler = module_info_accept;
    state->focus_item = 6;
    state->ok_item = 100;
    state->cancel_item = 101;
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    const std::string creator = handle_text(rc, m->creator), modifier = handle_text(rc, m->modifier);
    const std::string created = date_text(m->create_date), modified = date_text(m->mod_date);
    const uint32_t create_ver = m->create_ver, mod_ver = m->mod_ver;
    defmem_unlock(rc, module);
    auto at = [&](int32_t n) { return item_find_by_number(rc, state->content, n); };
    item_label_set(rc, at(0), creator.c_str());
    item_label_set(rc, at(1), created.c_str());
    item_show_version(rc, at(2), create_ver);
    item_label_set(rc, at(3), modifier.c_str());
    item_label_set(rc, at(4), modified.c_str());
    item_show_version(rc, at(5), mod_ver);
    item_text_set(rc, at(6), dlg_module_comment_text(rc, module).c_str());
    return run_dialog(rc, state, 16, 10329) ? state : nullptr;
}

void dlg_module_info(run_context *rc)
{
    dlg_module_info_open(rc);
}

