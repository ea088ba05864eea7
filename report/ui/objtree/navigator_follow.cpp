// The object navigator's follow-up of a selection made in a parameter-form display: the nodes
// of the selected objects are looked up in the object-tree table. The runner's shell binds no
// navigator, so its navigator list is empty and nothing is looked up there.
#include "ca_list.h"
#include "definition.h"
#include "hasquel.h"
#include "graphics_context.h"
#include "objtree.h"
#include "ymbdlg.h"
#include "ymbsh.h"

namespace {

bool pending(run_context *rc)
{
    return (rc->pending_flags & ERR_PENDING_SET) != 0;
}

void report(run_context *rc)
{
    if (pending(rc) && !(rc->pending_flags & ERR_PENDING_SHOWN))
        err_report_pending(rc);
}

// The nodes of one key; lists of object nodes belong to the caller, who only wants to know
// whether there were any.
bool found_nodes(run_context *rc, void *view, defhandle *module, defhandle *object, int32_t kind)
{
    void *found = tree_find_nodes(rc, view, module, object, kind);
    if (kind >= OBJTREE_FIRST_HEADING || !found)
        return found != nullptr;
    auto *list = static_cast<ca_list *>(found);
    const bool any = calpnitems(rc->ca, list) > 0;
    calpdestroy(rc->ca, list);
    return any;
}

}  // namespace

int32_t nav_follow_display_selection(run_context *rc, const dlg_drawing_display *display, vg_object *object,
                                     int32_t display_number)
{
    (void)display_number;
    shell_record *shell = rc->ui_shell;
    if (!shell || !shell->navigators || calpnitems(rc->ca, shell->navigators) == 0 || !display ||
        !display->graphics)
        return 0;
    auto *navigator = reinterpret_cast<objtree_navigator *>(calpitem(rc->ca, shell->navigators, 0));
    // A change that arrives while the last one is still being followed is dropped.
    if (!navigator || (navigator->flags & OBJTREE_NAVIGATOR_BUSY))
        return 0;
    navigator->flags |= OBJTREE_NAVIGATOR_BUSY;
    void **chosen = nullptr;
    uint32_t count = 0;
    const vg_status s = vgutas(&display->graphics->util, object, &chosen, &count, 1);
    int32_t looked_up = 0;
    if (s >= 0xC0000000u) {
        err_set_pending(rc, 8, s);
    } else {
        bool any = false;
        for (uint32_t i = 0; i < count && !pending(rc); ++i) {
            auto *g = static_cast<vg_object *>(chosen[i]);
            if (!g || g->cls == 2 || !display->definition_of)
                continue;
            defhandle *definition = display->definition_of(display, g);
            if (!definition)
                continue;
            uint8_t kind = 0;
            objtree_node_kind(rc, navigator->view, definition, &kind, nullptr);
            if (kind == 0)
                continue;
            ++looked_up;
            any = found_nodes(rc, navigator->view, rc->current_module, definition, kind) || any;
        }
        // Nothing selected: the report's own node; nothing that has a node: the form's heading.
        if (!pending(rc) && count == 0) {
            ++looked_up;
            any = found_nodes(rc, navigator->view, rc->current_module, nullptr, 59);
        }
        if (!pending(rc) && !any) {
            ++looked_up;
            found_nodes(rc, navigator->view, rc->current_module, nullptr, 64);
        }
    }
    if (chosen)
        vg_free(display->graphics, chosen);
    navigator->flags &= ~OBJTREE_NAVIGATOR_BUSY;
    report(rc);
    return looked_up;
}

int32_t nav_param_form_selection_listener(int32_t event, run_context *rc)
{
    if (event == 1 || event == 2)
        return event;
    shell_record *shell = rc ? rc->ui_shell : nullptr;
    shell_document_record *document = shell ? shell->current : nullptr;
    if (!document)
        return 0;
    dlg_drawing_display display{};
    display.rc = rc;
    auto *form = static_cast<ui_window *>(document->editor_state[2]);
    if (form && shell->drawing_display && shell->drawing_display(rc, form, &display))
        nav_follow_display_selection(rc, &display, display.root, 102);
    report(rc);
    return 0;
}
