// The designer's find object dialog "ymbwnv" (command 204): the current report's objects of
// one kind listed by name; OK finds the object named in the field, shows the editor that holds
// it and, in the layout, selects it in its region.
//
// Entry points: dlg_find_object, dlg_find_object_open.
#include <cstdio>
#include <string>
#include <vector>

#include "ca_list.h"
#include "definition.h"
#include "dialog_items.h"
#include "runctl.h"
#include "ymbdlg.h"
#include "ymbmenu.h"
#include "ymbsh.h"
#include "k25_messages.h"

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

// Finds a dialog item by its number, since each view is named with its number in decimal: item 100
// is looked up as "100". In this dialog 0 is the list of names, 1 the pop-list of kinds and 2 the
// name field. Null when there is no content or no such view, so callers test it.
ui_view *item(dlg_state *state, int32_t n)
{
    // Room for any 32-bit value: the longest, -2147483648, takes 11 characters and the terminator.
    char name[16];
    std::snprintf(name, sizeof name, "%d", int(n));
    const ui_string text{name, -1, 0};
    return state->content ? uivwfn(toolkit(state->rc), state->content, &text) : nullptr;
}

// The kinds of the pop-list, by index: the definition kind and which of its objects count.
enum filter_rule { ANY, NOT_PARAMETER, PARAMETER, ACROSS_NONE, ACROSS, FORM_CLEAR, FORM_SET };
// One row for each entry of the pop-list. The chosen index picks the row directly, so the rows
// must stay in the pop-list's order.
struct find_kind {
    int32_t kind;
    filter_rule rule;
    int32_t editor;  // the command that shows the editor holding it
};
// A definition kind can appear twice with opposite rules, as columns do at index 2 (not
// parameters) and index 3 (parameters). The count of 13 is repeated as the bound in selected_kind,
// and the two must change together.
constexpr find_kind kKinds[13] = {
    {DEFK_QUERY, ANY, 306},       {DEFK_GROUP, ANY, 306},         {DEFK_COLUMN, NOT_PARAMETER, 306},
    {DEFK_COLUMN, PARAMETER, 306}, {DEFK_FRAME, ACROSS_NONE, 307}, {DEFK_FRAME, ACROSS, 307},
    {DEFK_FIELD, FORM_CLEAR, 307}, {DEFK_BOILERPLATE, FORM_CLEAR, 307}, {DEFK_MATRIX, ANY, 307},
    {DEFK_GRAPHICS, ANY, 307},    {23, ANY, 307},                 {DEFK_FIELD, FORM_SET, 308},
    {DEFK_BOILERPLATE, FORM_SET, 308},
};

// Tells whether an object belongs under the chosen entry. It serves as the filter when names are
// collected and again in accept, so the list and the search follow one rule. The data pointer
// carries the rule's number itself, not an address.
int32_t passes(run_context *rc, defhandle *object, void *data)
{
    const auto rule = static_cast<filter_rule>(reinterpret_cast<intptr_t>(data));
    auto *h = static_cast<defobj_header *>(defmem_lock(rc, object));
    if (!h)
        return 0;
    bool ok = true;
    switch (rule) {
    case NOT_PARAMETER:
    case PARAMETER: {
        // Columns with source 2 or 3 are the parameters. The cast holds because kKinds pairs these
        // two rules with columns only, just as it pairs the ACROSS rules with frames.
        const uint16_t source = reinterpret_cast<defobj_column *>(h)->source;
        const bool parameter = source == 2 || source == 3;
        ok = rule == PARAMETER ? parameter : !parameter;
        break;
    }
    case ACROSS_NONE: ok = reinterpret_cast<defobj_frame *>(h)->direction == 0; break;
    case ACROSS: ok = reinterpret_cast<defobj_frame *>(h)->direction != 0; break;
    case FORM_CLEAR: ok = !(h->format_flags & 0x10); break;
    case FORM_SET: ok = (h->format_flags & 0x10) != 0; break;
    // ANY ends here and leaves ok true.
    default: break;
    }
    defmem_unlock(rc, object);
    return ok ? 1 : 0;
}

// A missing pop-list or an index outside 0 to 12 falls back to the first entry, so the result can
// index kKinds without a further test.
int32_t selected_kind(dlg_state *state)
{
    ui_view *kinds = item(state, 1);
    const int32_t index = kinds ? item_poplist_get_index(state->rc, kinds) : -1;
    return index >= 0 && index < 13 ? index : 0;
}

// Lists the names of the current kind's objects. It runs once when the dialog opens and again
// whenever the pop-list changes.
void fill_names(dlg_state *state)
{
    run_context *rc = state->rc;
    const find_kind &k = kKinds[selected_kind(state)];
    ca_list *objects = fe_collect_list_items(rc, k.kind, passes, reinterpret_cast<void *>(intptr_t(k.rule)));
    std::vector<std::string> names;
    for (int32_t i = 0; objects && i < calpnitems(rc->ca, objects); ++i)
        names.push_back(defmod_name_text(rc, reinterpret_cast<defhandle *>(calpitem(rc->ca, objects, i))));
    if (objects)
        calpdestroy(rc->ca, objects);
    // The pointers are taken only after names is complete: adding another string could move the
    // earlier ones and leave their pointers dangling.
    std::vector<const char *> texts;
    for (const std::string &n : names)
        texts.push_back(n.c_str());
    if (ui_view *list = item(state, 0))
        item_textlist_set_items(rc, list, texts.data(), int32_t(texts.size()), -1);
    show_pending(rc);
}

// Gives 1 for the events it handles. A change of the pop-list refills the list; events 4203 and
// 4204 on the list copy the selected name into the field, and 4204 also accepts it at once.
int32_t item_handler(int32_t event, dlg_state *state, int32_t number)
{
    run_context *rc = state->rc;
    if (event == 4205 && number == 1) {
        fill_names(state);
        return 1;
    }
    if ((event == 4203 || event == 4204) && number == 0) {
        ui_view *list = item(state, 0);
        const int32_t index = list ? item_textlist_get_index(rc, list) : -1;
        char **texts = nullptr;
        int32_t count = 0;
        if (index >= 0)
            item_textlist_get_items(rc, list, &texts, &count);
        // The index and the items come from separate calls, so the index is checked against the
        // count before it is used.
        if (index >= 0 && index < count && item(state, 2))
            item_field_set_text(rc, item(state, 2), texts[index]);
        // The texts and the array that holds them are both released here, after the field has been
        // set.
        for (int32_t i = 0; i < count; ++i)
            rmem_free(rc, texts[i]);
        rmem_free(rc, texts);
        // accept reads the name from the field, so this must follow the copying above. The
        // listeners go only when the object was found; otherwise the dialog stays in use.
        if (event == 4204 && state->accept_handler(state))
            dlg_detach_item_listeners(rc, state);
        return 1;
    }
    return 0;
}

// Reports that nothing fits and puts the user back in the name field with its text selected. It
// gives 0 so that accept can return it directly as its own failure.
int32_t refuse(dlg_state *state)
{
    run_context *rc = state->rc;
    err_report_message(rc, K25_NO_OBJECT_OF_THAT_KIND_HAS, nullptr);
    if (ui_view *field = item(state, 2)) {
        uiezFocusView(toolkit(rc), field);
        item_field_select_all(rc, field);
    }
    return 0;
}

// Gives 1 when the object was found and shown, and 0 through refuse otherwise.
int32_t accept(dlg_state *state)
{
    run_context *rc = state->rc;
    const find_kind &k = kKinds[selected_kind(state)];
    char *typed = item(state, 2) ? item_field_get_text(rc, item(state, 2)) : nullptr;
    const std::string name = typed ? typed : "";
    fe_free_string(rc, &typed);
    defhandle *object = rc->current_module && !name.empty()
                            ? defobj_find_by_name(rc, rc->current_module, k.kind, name.c_str())
                            : nullptr;
    // Drops any error the lookup left, so that a failed search shows only the message from refuse.
    rc->pending_flags = 0;
    // The name alone is not enough: with index 2 chosen, a parameter's name is found among the
    // columns but fails NOT_PARAMETER and is refused.
    if (!object || !passes(rc, object, reinterpret_cast<void *>(intptr_t(k.rule))))
        return refuse(state);
    menu_toggle_editor_window(rc, k.editor, 1);
    // Only the layout (307) goes on to select the object; for the other editors showing the window
    // is the whole job.
    if (k.editor != 307)
        return 1;
    // The layout shows one region at a time: the object's own comes first.
    dlg_drawing_display display{};
    display.rc = rc;
    // The drawing display fills in the functions used below. Without the display, or without its
    // object_of, the object cannot be located and the search is refused.
    if (!rc->ui_shell->drawing_display || !rc->ui_shell->drawing_display(rc, nullptr, &display) ||
        !display.object_of)
        return refuse(state);
    vg_object *shown = display.object_of(&display, object);
    if (!shown)
        return refuse(state);
    if (display.select)
        display.select(&display, shown);
    uiwnhi(toolkit(rc), state->window);
    return 1;
}

}  // namespace

// Builds the dialog and opens its window, giving its state, or null when there is no current
// module or a step fails.
dlg_state *dlg_find_object_open(run_context *rc)
{
    if (!rc->current_module)
        return nullptr;
    dlg_state *state = dlg_state_create(rc);
    if (!state)
        return nullptr;
    state->window = shell_load_resource_window(rc, "ymbwnv");
    state->content = state->window ? uiwnzContentView(state->window) : nullptr;
    // Reached when the window did not load or has no content view; in the second case the window
    // has to be destroyed as well as the state freed.
    if (!state->content) {
        if (state->window)
            uiwnd(toolkit(rc), state->window);
        rmem_free(rc, state);
        // A general error is set only if loading left none, so that a more exact one is not
        // overwritten.
        if (!(rc->pending_flags & ERR_PENDING_SET))
            err_set_pending(rc, 2, 1);
        show_pending(rc);
        return nullptr;
    }
    state->item_handler = item_handler;
    state->accept_handler = accept;
    state->focus_item = 2;
    state->ok_item = 100;
    state->cancel_item = 101;
    // The handlers and the first list of names are in place before the window opens.
    fill_names(state);
    item_view_set_callback(rc, state->content, dlg_item_callback, state);
    uivwmt(toolkit(rc), state->content);
    if (shell_open_window(rc, state->window, 33, nullptr, nullptr, 0, dlg_detach_item_listeners, state, nullptr,
                          nullptr) != 0) {
        show_pending(rc);
        return nullptr;
    }
    return state;
}

void dlg_find_object(run_context *rc)
{
    dlg_find_object_open(rc);
}
