// The small dialogs of the layout objects the property dialog has no page for: a matrix's
// "ymbwlx" (its name, which may be changed, and the names of its down and across frames and its
// group) and an anchor's "ymbwla" (the names of its tail and head, the edge and percentage of
// each end, and the two collapse bits). The editor opens them for a double-clicked object.
//
//   lay_open_editor_for_object   the dialog of an object (other kinds: their property window)
//   lh_dialog_layout_extra, lh_matrix_dialog_apply, lh_matrix_dialog_event,
//   lh_matrix_dialog_close and its listeners          the matrix dialog
//   lh_dialog_layout_anchor, lh_anchor_dialog_apply   the anchor dialog
#include <string>

#include "layout_editor.h"

#include "dmd_dialogs.h"

#include "converter.h"
#include "definition.h"
#include "dialog_items.h"
#include "kolvane.h"
#include "run_context.h"
#include "runctl.h"
#include "ymbdlg.h"
#include "ymbsh.h"
#include "k25_messages.h"

namespace {

// The toolkit context is kept untyped in store_context and can be null, so open_dialog and repaint
// test for it before they use it.
ut_context *toolkit(run_context *rc) { return static_cast<ut_context *>(rc->store_context); }

enum { ITEM_OK = 100, ITEM_APPLY = 101, ITEM_CANCEL = 102 };

// Pop-list entries of an end's edge, in order, and the edge codes they stand for.
const uint8_t kEdges[4] = {4, 1, 2, 3};

// One dialog's data, held in dlg_state::data and deleted by release. The editor, object and
// definition are borrowed. Only the matrix dialog fills registry and listeners, so a null registry
// means there is nothing to take off a list.
struct object_dialog {
    lay_editor *editor;
    vg_object *object;
    defhandle *definition;
    shell_listener_registry *registry = nullptr;  // the dialog's listeners on the document's list
    shell_listener_list *listeners = nullptr;      // that list, which outlives the editor
};

// Gives 0 when the definition cannot be locked, which a caller cannot tell from a stored 0.
uint32_t stored(run_context *rc, defhandle *d, const char *column)
{
    uint32_t v = 0;
    if (auto *h = static_cast<defobj_header *>(defmem_lock(rc, d))) {
        defobj_stored_int_get(rc, h, column, &v);
        defmem_unlock(rc, d);
    }
    return v;
}

// Marks the definition DEFS_CHANGED on each write, even when the value is the one already there. A
// definition that cannot be locked is left as it was.
void set_stored(run_context *rc, defhandle *d, const char *column, uint32_t value)
{
    if (auto *h = static_cast<defobj_header *>(defmem_lock(rc, d))) {
        defobj_stored_int_set(rc, h, column, value);
        h->state |= DEFS_CHANGED;
        defmem_unlock(rc, d);
    }
}

// The text is copied before the unlock, so the result does not depend on the definition staying
// locked. A null definition gives an empty name, which show_name turns into its text for none.
std::string name_of(run_context *rc, defhandle *d)
{
    auto *h = d ? static_cast<defobj_header *>(defmem_lock(rc, d)) : nullptr;
    std::string s = h ? defmem_text(rc, h->name) : "";
    if (h)
        defmem_unlock(rc, d);
    return s;
}

std::string text_property(run_context *rc, defhandle *d, int32_t number)
{
    char *t = nullptr;
    const int32_t got = dlg_get_object_property(rc, d, number, &t);
    std::string s = got && t ? t : "";
    // The text belongs to this function once it is returned, so it is freed whenever it is set,
    // even if the call reported no value.
    if (t)
        rmem_free(rc, t);
    return s;
}

ui_view *item(run_context *rc, dlg_state *state, int32_t number)
{
    return item_find_by_number(rc, state->content, number);
}

// A list box showing one name, or the text of message 10323 for none.
void show_name(run_context *rc, ui_view *list, const std::string &name)
{
    if (!list)
        return;
    const char *none = msg_text(rc, K25_NONE_10323);
    // An empty name falls back to the message text, and to an empty string when there is no
    // message, so the list box gets exactly one entry in each case.
    const char *text = name.empty() ? (none ? none : "") : name.c_str();
    item_textlist_set_list(rc, list, &text, 1);
}

// A missing item reads as empty text, the same as a blank field. The text the field hands out is
// copied, then freed here.
std::string field_text(run_context *rc, ui_view *v)
{
    char *t = v ? item_field_get_text(rc, v) : nullptr;
    std::string s = t ? t : "";
    fe_free_string(rc, &t);
    return s;
}

// Frees only the object_dialog. The dlg_state itself is freed apart from it, as the failure paths
// of open_dialog do right after calling the close function.
void release(dlg_state *state)
{
    if (state)
        delete static_cast<object_dialog *>(state->data);
}

shell_listener_list *document_listeners(lay_editor *e)
{
    return e && e->document ? e->document->listeners : nullptr;
}

void repaint(lay_editor *e)
{
    if (e && e->view && e->rc->store_context)
        uivwad(toolkit(e->rc), e->view, nullptr);
}

// The dialog's window, loaded, filled by `fill` and shown; null when it could not be opened or
// when one is open for the object already (it is raised).
dlg_state *open_dialog(lay_editor *e, vg_object *o, const char *resource, dlg_accept_handler_fn accept,
                       void (*fill)(run_context *, dlg_state *), void (*close)(dlg_state *) = release)
{
    run_context *rc = e->rc;
    ut_context *tk = toolkit(rc);
    defhandle *d = lay_definition_of(e, o);
    if (!d || !tk)
        return nullptr;
    // Finds the window by the same pair, 4 and the definition, that shell_open_window is given
    // below. Both calls must keep the same pair, or a second dialog could open for one object.
    if (ui_window *open = shell_find_window(rc, 4, d)) {
        uiwnra(tk, open);
        return nullptr;
    }
    dlg_state *state = dlg_state_create(rc);
    if (!state)
        return nullptr;
    // Set before anything can fail, because the close function called on the failure paths works
    // on this data.
    state->data = new object_dialog{e, o, d};
    state->accept_handler = accept;
    state->release_handler = close;
    state->ok_item = ITEM_OK;
    state->apply_item = ITEM_APPLY;
    state->cancel_item = ITEM_CANCEL;
    state->window = shell_load_resource_window(rc, resource);
    state->content = state->window ? uiwnzContentView(state->window) : nullptr;
    if (!state->content) {
        if (state->window)
            uiwnd(tk, state->window);
        // close reads state->data, so it must run before the state is freed. No listener is
        // registered yet at this point, as fill has not run.
        close(state);
        rmem_free(rc, state);
        // An error that was already shown is not reported twice. The flags are cleared either way,
        // so that it does not come up again in a later operation.
        if (!(rc->pending_flags & ERR_PENDING_SHOWN))
            err_report_pending(rc);
        rc->pending_flags = 0;
        return nullptr;
    }
    // Filling comes before the callback and the change tracking are attached, so the initial
    // values do not pass through dlg_item_callback as if the user had entered them.
    fill(rc, state);
    item_view_set_callback(rc, state->content, dlg_item_callback, state);
    dlg_track_item_changes(tk, state->content, item(rc, state, ITEM_OK), item(rc, state, ITEM_APPLY),
                           item(rc, state, ITEM_CANCEL));
    uivwmt(tk, state->content);
    // By now matrix_fill may have registered listeners that hold this state as their user data. On
    // failure close has to take them off the list before the state is freed, or a later change
    // would call them with a dead pointer.
    if (shell_open_window(rc, state->window, 4, nullptr, d, 0, dlg_detach_item_listeners, state, nullptr, nullptr) !=
        0) {
        uiwnd(tk, state->window);
        close(state);
        rmem_free(rc, state);
        err_report_pending(rc);
        rc->pending_flags = 0;
        return nullptr;
    }
    uiwnsh(tk, state->window);
    return state;
}

// Item 0 is the name field. Items 1, 2 and 3 show properties 600, 601 and 602: the down frame, the
// across frame and the group. lh_matrix_dialog_object_changed relies on the same order.
void matrix_fill(run_context *rc, dlg_state *state)
{
    auto *data = static_cast<object_dialog *>(state->data);
    item_field_set_text(rc, item(rc, state, 0), name_of(rc, data->definition).c_str());
    for (int32_t i = 0; i < 3; ++i)
        show_name(rc, item(rc, state, 1 + i), text_property(rc, data->definition, 600 + i));
    // The shown names follow the frames, the group and the matrix itself while it is open.
    shell_listener_list *listeners = document_listeners(data->editor);
    // Without a document list the dialog still opens with its names; they just do not follow later
    // changes.
    if (!listeners)
        return;
    data->registry = shell_listener_registry_create(rc);
    if (!data->registry)
        return;
    // Kept beside the registry because the editor may be gone when the dialog closes, and the list
    // could then no longer be reached through it.
    data->listeners = listeners;
    for (int32_t kind : {DEFK_FRAME, DEFK_GROUP})
        shell_listeners_add(rc, listeners, data->registry, lh_matrix_dialog_object_changed, state, kind, 1);
    shell_listeners_add_b(rc, listeners, data->registry, lh_matrix_dialog_object_removed, state, DEFK_GROUP);
    // Registered with all mask bits; lh_matrix_dialog_name_follow picks out the one mask it wants.
    shell_listeners_add(rc, listeners, data->registry, lh_matrix_dialog_name_follow, state, DEFK_MATRIX, 0xFFFFFFFFu);
}


// The items run tail first, 0 to 2, then head, 3 to 5, while lh_anchor_ends returns the head
// first. An end without an object shows the text for none.
void anchor_fill(run_context *rc, dlg_state *state)
{
    auto *data = static_cast<object_dialog *>(state->data);
    defhandle *d = data->definition;
    vg_object *head = nullptr, *tail = nullptr;
    lh_anchor_ends(data->editor, data->object, &head, &tail);
    show_name(rc, item(rc, state, 0), name_of(rc, tail ? lay_definition_of(data->editor, tail) : nullptr));
    show_name(rc, item(rc, state, 3), name_of(rc, head ? lay_definition_of(data->editor, head) : nullptr));
    const struct {
        int32_t edge_item, percent_item;
        const char *edge, *percent;
    } ends[2] = {{1, 2, "TAIL_EDGE", "TAIL_PCT"}, {4, 5, "HEAD_EDGE", "HEAD_PCT"}};
    for (const auto &end : ends) {
        // The stored edge code is turned into its place in kEdges: code 4 selects entry 0 and code
        // 1 selects entry 1. A code not in the table leaves the pop-list as it is.
        const uint32_t edge = stored(rc, d, end.edge);
        for (int32_t k = 0; k < 4; ++k)
            if (kEdges[k] == edge)
                item_poplist_set_index(rc, item(rc, state, end.edge_item), k);
        item_field_set_int(rc, item(rc, state, end.percent_item), stored(rc, d, end.percent));
    }
    // Bit 1 is item 6 and bit 2 is item 7, so a stored 3 ticks both boxes and a stored 2 only item
    // 7. lh_anchor_dialog_apply packs them the same way.
    const uint32_t collapse = stored(rc, d, "COLLAPSE");
    item_checkbox_set(rc, item(rc, state, 6), (collapse & 1) ? 1 : 0);
    item_checkbox_set(rc, item(rc, state, 7), (collapse & 2) ? 1 : 0);
}

}  // namespace

// Returns 1 when the name was taken and 0 when it was refused. Both name checks come before the
// first change, so a refused name leaves the definition and the name list untouched.
int32_t lh_matrix_dialog_apply(dlg_state *state)
{
    run_context *rc = state->rc;
    auto *data = static_cast<object_dialog *>(state->data);
    const std::string name = field_text(rc, item(rc, state, 0));
    int32_t message = 0;
    // message stays 0 when the check has nothing to say; the name is then refused without a
    // report.
    if (!defname_is_valid(rc, name.c_str(), 22329, &message)) {
        if (message)
            err_report_message(rc, message, nullptr);
        return 0;
    }
    ca_list *names = defobj_get_child_list(rc, data->editor->module, 4);
    if (names && !conv_search_object_list(rc, names, data->definition, name.c_str(), 10554))
        return 0;
    // The name changes through the layout's sorted name list, which keeps its order.
    defhandle *d = data->definition;
    auto *h = static_cast<defobj_header *>(defmem_lock(rc, d));
    if (!h)
        return 0;
    defhandle *entry = h->name_entry;
    // The old name is copied while the definition is locked, to be compared after the unlock. An
    // unchanged name skips the rename, but the steps after it still run.
    const std::string old = defmem_text(rc, h->name);
    defmem_unlock(rc, d);
    if (names && entry && old != name) {
        deflist_rename_entry(rc, names, entry, name.c_str());
        auto *listed = static_cast<deflist_entry *>(defmem_lock(rc, entry));
        defhandle *text = listed ? listed->text : nullptr;
        if (listed)
            defmem_unlock(rc, entry);
        // The renamed entry's text is passed on to the definition with the call lay_object_created
        // uses for a new object's name. The text pointer serves only as a test that the entry has
        // one.
        if (text)
            defobj_move_attachment(rc, entry, d);
    }
    if (auto *changed = static_cast<defobj_header *>(defmem_lock(rc, d))) {
        changed->state |= DEFS_CHANGED;
        defmem_unlock(rc, d);
    }
    defobj_mark_modified(rc, data->editor->module);
    if (rc->ui_shell && rc->ui_shell->listeners)
        shell_listeners_fire(rc, rc->ui_shell->listeners, DEFK_MATRIX, d);
    repaint(data->editor);
    // The rulers follow the matrix: its object in the margin when the margin is shown.
    lay_editor *e = data->editor;
    // In the margin the object is looked up by its definition; elsewhere, or when none is found,
    // the dialog's own object is used.
    vg_object *shown = e->region == LAY_REGION_MARGIN ? lay_find_object_of_definition(e, d) : nullptr;
    gob_update_view_item(&e->display->graphics, shown ? shown : data->object, e->window);
    gob_update_view_item(&e->display->graphics, data->object, e->window);
    return 1;
}

// Both percentages are parsed before anything is stored, so a bad second field cannot leave the
// anchor with only its tail changed.
int32_t lh_anchor_dialog_apply(dlg_state *state)
{
    run_context *rc = state->rc;
    auto *data = static_cast<object_dialog *>(state->data);
    int32_t percents[2] = {0, 0};
    const int32_t items[2] = {2, 5};
    for (int i = 0; i < 2; ++i) {
        const std::string text = field_text(rc, item(rc, state, items[i]));
        // The parsed number is the percentage times 10000, so the limit of 1000000 is 100 percent.
        // The division drops fractions: 375000 is stored as 37.
        if (!fe_parse_measure_in_range(rc, text.c_str(), &percents[i], 0, 0, 1000000))
            return 0;
        percents[i] /= 10000;
    }
    defhandle *d = data->definition;
    // The reverse of the lookup in anchor_fill: entry 0 gives 4 and entry 3 gives 3. With no valid
    // selection the edge becomes 4, the first entry's code.
    auto edge_of = [&](int32_t number) {
        const int32_t index = item_poplist_get_index(rc, item(rc, state, number));
        return uint32_t(index >= 0 && index < 4 ? kEdges[index] : 4);
    };
    set_stored(rc, d, "TAIL_PCT", uint32_t(percents[0]));
    set_stored(rc, d, "HEAD_PCT", uint32_t(percents[1]));
    set_stored(rc, d, "TAIL_EDGE", edge_of(1));
    set_stored(rc, d, "HEAD_EDGE", edge_of(4));
    uint32_t collapse = 0;
    if (item_checkbox_get(rc, item(rc, state, 7)))
        collapse |= 2;
    if (item_checkbox_get(rc, item(rc, state, 6)))
        collapse |= 1;
    set_stored(rc, d, "COLLAPSE", collapse);
    defobj_mark_modified(rc, data->editor->module);
    // The ends move to their new places on their objects.
    const uint8_t selected = data->object->flags & VG_FLAG_SELECTED;
    // The anchor counts as unselected while lay_anchors_follow_objects runs. Only the saved bit is
    // put back afterwards, so an anchor that was not selected stays so.
    data->object->flags &= uint8_t(~VG_FLAG_SELECTED);
    lay_anchors_follow_objects(data->editor);
    data->object->flags |= selected;
    data->editor->display->graphics.changed = 1;
    repaint(data->editor);
    // The rulers take the anchor where its ends now lie.
    gob_update_view_item(&data->editor->display->graphics, data->object, data->editor->window);
    return 1;
}

namespace {

// The listener list of a document still open: a dialog may outlive its report's document, and
// the document's list goes with it.
shell_listener_list *open_list(run_context *rc, shell_listener_list *list)
{
    // The list pointer is only compared with those of the open documents and never followed, so it
    // may point to a list that no longer exists.
    ca_list *documents = rc->ui_shell ? rc->ui_shell->documents : nullptr;
    for (int32_t i = 0; list && documents && i < calpnitems(rc->ca, documents); ++i)
        if (reinterpret_cast<shell_document_record *>(calpitem(rc->ca, documents, i))->listeners == list)
            return list;
    return nullptr;
}

}  // namespace

// Also called by open_dialog when opening fails. The listeners must go before release, which
// deletes the registry pointer and the list pointer along with the data.
void lh_matrix_dialog_close(dlg_state *state)
{
    auto *data = state ? static_cast<object_dialog *>(state->data) : nullptr;
    if (data && data->registry)
        shell_listeners_remove(state->rc, open_list(state->rc, data->listeners), data->registry);
    release(state);
}

int32_t lh_matrix_dialog_event(int32_t event, dlg_state *state, int32_t number)
{
    auto *data = state ? static_cast<object_dialog *>(state->data) : nullptr;
    // Only event 4198 on item 99 does anything here: it opens the comment dialog for the matrix.
    // Everything else is ignored.
    if (!data || event != 4198 || number != 99)
        return 0;
    run_context *rc = state->rc;
    lay_editor *e = data->editor;
    dmd_open_comment_dialog(rc, data->definition, {&e->display->graphics, data->object, e->window}, e->view);
    if ((rc->pending_flags & ERR_PENDING_SET) && !(rc->pending_flags & ERR_PENDING_SHOWN))
        err_report_pending(rc);
    return 0;
}

void lh_matrix_dialog_object_changed(run_context *rc, void *user_data, int32_t, void *argument, uint32_t)
{
    auto *state = static_cast<dlg_state *>(user_data);
    auto *data = static_cast<object_dialog *>(state->data);
    auto *changed = static_cast<defhandle *>(argument);
    auto *m = changed ? static_cast<defobj_matrix *>(defmem_lock(rc, data->definition)) : nullptr;
    if (!m)
        return;
    // stored locks the definition again while m is still held, so each lock needs its own unlock.
    // The ids stand in the order of items 1 to 3.
    const uint32_t ids[3] = {m->down_id, m->across_id, stored(rc, data->definition, "GROUP_ID")};
    defmem_unlock(rc, data->definition);
    // An id of 0 means no such object and is skipped. A changed group, for example, matches at i =
    // 2 and refreshes item 3 from property 602.
    for (int32_t i = 0; i < 3; ++i)
        if (ids[i] && defobj_find_by_id(rc, data->editor->module, ids[i]) == changed)
            show_name(rc, item(rc, state, 1 + i), text_property(rc, data->definition, 600 + i));
}

void lh_matrix_dialog_object_removed(run_context *rc, void *user_data, int32_t, void *argument)
{
    auto *state = static_cast<dlg_state *>(user_data);
    auto *data = static_cast<object_dialog *>(state->data);
    const uint32_t group = stored(rc, data->definition, "GROUP_ID");
    auto *removed = static_cast<defhandle *>(argument);
    auto *h = removed ? static_cast<defobj_header *>(defmem_lock(rc, removed)) : nullptr;
    const uint32_t id = h ? h->item_id : 0;
    if (h)
        defmem_unlock(rc, removed);
    // The test for a nonzero group matters: a matrix without a group and an object that cannot be
    // locked both give 0 and would otherwise match.
    if (group && id == group)
        show_name(rc, item(rc, state, 3), std::string());
}

void lh_matrix_dialog_name_follow(run_context *rc, void *user_data, int32_t, void *argument, uint32_t mask)
{
    auto *state = static_cast<dlg_state *>(user_data);
    auto *data = static_cast<object_dialog *>(state->data);
    // Other matrices and other kinds of change are ignored. When it does match, the field is
    // overwritten, including a name typed but not yet applied.
    if (mask != 1317 || argument != data->definition)
        return;
    item_field_set_text(rc, item(rc, state, 0), name_of(rc, data->definition).c_str());
}

// The item handler is set only once the dialog is open, since open_dialog returns null on failure
// and also when it merely raised an existing window.
dlg_state *lh_dialog_layout_extra(vg_context *ctx, vg_object *matrix)
{
    lay_editor *e = lay_editor_of(ctx);
    dlg_state *state = e ? open_dialog(e, matrix, "ymbwlx", lh_matrix_dialog_apply, matrix_fill,
                                       lh_matrix_dialog_close)
                         : nullptr;
    if (state)
        state->item_handler = lh_matrix_dialog_event;
    return state;
}

// Registers no listeners, so the default close function, release, is enough.
dlg_state *lh_dialog_layout_anchor(vg_context *ctx, vg_object *anchor)
{
    lay_editor *e = lay_editor_of(ctx);
    return e ? open_dialog(e, anchor, "ymbwla", lh_anchor_dialog_apply, anchor_fill) : nullptr;
}

// A null result is not always a failure: a matrix or anchor dialog that was already open is raised
// and gives null too.
dlg_state *lay_open_editor_for_object(vg_context *ctx, vg_object *o)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e || !o)
        return nullptr;
    if (o->cls == LAY_CLASS_MATRIX)
        return lh_dialog_layout_extra(ctx, o);
    if (o->cls == LAY_CLASS_ANCHOR)
        return lh_dialog_layout_anchor(ctx, o);
    // Every other object opens the property window of its class.
    e->property_request = lay_definition_of(e, o);
    return lh_dialog_layout_object(e, o);
}
