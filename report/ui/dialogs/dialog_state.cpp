// What every dialog of the runner shares: the state record the common item callback gets for
// each event of each item, its OK, Apply, Cancel and radio-group handling, the value bindings
// that move values between a dialog's records and its items, panels and the file dialog.
#include <cstring>

#include "dialog_items.h"
#include "dlg_internal.h"
#include "kolvane_controls.h"
#include "ymbdlg.h"
#include "ymbsh.h"
#include "k25_messages.h"

using namespace dlg;

namespace {

// Returning 0 means "not handled", so a dialog that installs no item handler gets all of the
// common handling in dlg_item_callback.
int32_t default_item_handler(int32_t, dlg_state *, int32_t)
{
    return 0;
}

// Returning 1 accepts: OK then closes the dialog and Apply goes on to its button group. An accept
// handler that refuses a value returns 0, and the dialog stays open.
int32_t default_accept(dlg_state *)
{
    return 1;
}

void default_release(dlg_state *) {}

// The dialog's own release handler runs first, while the state and its data can still be read. The
// radio groups belong to the state and are freed with it, so s must not be used after this call.
// The run context is copied out because the last free still needs it.
void release_state(dlg_state *s)
{
    run_context *rc = s->rc;
    s->release_handler(s);
    if (s->radio_count)
        rmem_free(rc, s->radio_groups);
    rmem_free(rc, s);
}

ui_view *item(dlg_state *s, int32_t number)
{
    return s->content ? item_find_by_number(s->rc, s->content, number) : nullptr;
}

// Writes the whole group, so that exactly the selected item is on: with first 10, last 12 and
// selected 11, items 10 and 12 get 0 and item 11 gets 1. A selected number outside the range turns
// all of them off. Numbers with no view are skipped, and a pending error ends the loop.
void set_group(dlg_state *s, const dlg_radio_group &g)
{
    for (int32_t n = g.first; n <= g.last && !pending(s->rc); ++n)
        if (ui_view *v = item(s, n))
            item_radio_set(s->rc, v, n == g.selected ? 1 : 0);
}

// After a failure inside the common handling the loop goes on with a clean error state.
void settle_error(run_context *rc)
{
    if (!pending(rc))
        return;
    // The error is reported before its fields are wiped, and an error that show_pending or another
    // caller has already shown is not shown twice.
    if (!(rc->pending_flags & ERR_PENDING_SHOWN))
        err_report_pending(rc);
    rc->pending_flags = 0;
    rc->pending_kind = 0;
    rc->pending_code = 0;
    err_free_saved_stack(rc, &rc->saved_error);
    caxerclear(rc->ca);
}

}  // namespace

namespace dlg {

void toolkit_failed(run_context *rc, int status)
{
    // The first error wins: a toolkit status that arrives while an error is pending is dropped, so
    // the message shown is about the original cause.
    if (!pending(rc))
        err_set_pending(rc, 2, static_cast<uint32_t>(status));
}

void show_pending(run_context *rc)
{
    // This shows the error but leaves it pending, so callers can still test pending() afterwards.
    // The clearing is left to settle_error.
    if (pending(rc) && !(rc->pending_flags & ERR_PENDING_SHOWN))
        err_report_pending(rc);
}

ui_view *named_item(run_context *rc, ui_view *content, const char *name)
{
    ut_context *tk = toolkit(rc);
    // The search covers the views below content, not content itself, and a null content gives
    // null. Each child is compared before its own subtree is searched, so of two views with the
    // same name the first in depth-first order is returned.
    for (ui_view *child = content ? uivwgz(tk, content) : nullptr; child; child = uivwga(tk, child)) {
        ui_view_attrs attrs{};
        attrs.mask = 0x80000000u;
        attrs.mask2 = 0x40;
        if (uivwg(tk, child, &attrs) == 0) {
            // The comparison is finished before the attributes are freed, because the name text
            // belongs to them. A child whose attributes can't be read is not compared, but its
            // subtree is still searched.
            const bool same = attrs.name.text && std::strcmp(attrs.name.text, name) == 0;
            uivwf(tk, &attrs);
            if (same)
                return child;
        }
        if (ui_view *below = named_item(rc, child, name))
            return below;
    }
    return nullptr;
}

void refuse_at(run_context *rc, ui_view *content, ui_view *field)
{
    if (!field)
        return;
    // The page is brought forward before the focus moves, so that the field is on the visible page
    // when it gets the focus. The lookup depends on the resource naming its tab control
    // "tabcontrol"; a dialog without one goes straight to the focus.
    if (ui_view *tabs = named_item(rc, content, "tabcontrol"))
        item_select_tab_page(rc, tabs, field);
    uiezFocusView(toolkit(rc), field);
    item_field_select_all(rc, field);
}

void escape_cancels(run_context *rc, dlg_state *state)
{
    ut_context *tk = toolkit(rc);
    // A cancel_item of 0 means the dialog has none. The class test matters because the attributes
    // below are those of a push button and must not be set on a view of another class.
    if (ui_view *cancel = state->cancel_item ? item(state, state->cancel_item) : nullptr;
        cancel && uivwgc(tk, cancel) == uipbvc(tk)) {
        ui_pushb_attrs escape{};
        escape.mask = UIPBA_ISCANCEL;
        escape.iscancel = 1;
        uipbs(tk, cancel, &escape);
    }
}

void focus_first_item(run_context *rc, dlg_state *state)
{
    ut_context *tk = toolkit(rc);
    // Unlike cancel_item, 0 is a real item number here, and a negative focus_item means that no
    // item was chosen. Since dlg_state_create zeroes the state, a dialog that sets nothing asks
    // for item 0, and the window's own first choice is the fallback when that item doesn't exist.
    if (ui_view *first = state->focus_item >= 0 ? item(state, state->focus_item) : nullptr)
        uifst(tk, first);
    else
        uifsr(tk, state->window);
}

int32_t run_dialog(run_context *rc, dlg_state *state, int32_t kind, int32_t help_context)
{
    ut_context *tk = toolkit(rc);
    // The callback and the change tracking are attached before the window opens, so the event that
    // tells of the content being shown already reaches dlg_item_callback, which sets the focus and
    // the radio groups on it.
    item_view_set_callback(rc, state->content, dlg_item_callback, state);
    dlg_track_item_changes(tk, state->content, state->ok_item ? item(state, state->ok_item) : nullptr,
                           state->apply_item ? item(state, state->apply_item) : nullptr,
                           state->cancel_item ? item(state, state->cancel_item) : nullptr);
    (void)help_context;
    escape_cancels(rc, state);
    uivwmt(tk, state->content);
    // The shell gets dlg_detach_item_listeners with the state as its argument, the same teardown
    // that the OK and Cancel buttons run.
    if (shell_open_window(rc, state->window, kind, nullptr, nullptr, 0, dlg_detach_item_listeners, state, nullptr,
                          nullptr) != 0) {
        show_pending(rc);
        return 0;
    }
    focus_first_item(rc, state);
    return 1;
}

dlg_state *load_dialog(run_context *rc, const char *resource)
{
    dlg_state *state = dlg_state_create(rc);
    if (!state)
        return nullptr;
    state->window = shell_load_resource_window(rc, resource);
    state->content = state->window ? uiwnzContentView(state->window) : nullptr;
    // A missing window and a missing content view end here alike: what was made so far is
    // destroyed, an error is set if none is pending, and it is shown. The caller only has to
    // return on null.
    if (!state->content) {
        if (state->window)
            uiwnd(toolkit(rc), state->window);
        rmem_free(rc, state);
        if (!pending(rc))
            err_set_pending(rc, 2, 1);
        show_pending(rc);
        return nullptr;
    }
    return state;
}

}  // namespace dlg

dlg_state *dlg_state_create(run_context *rc)
{
    auto *s = static_cast<dlg_state *>(rmem_alloc(rc, sizeof(dlg_state)));
    if (!s) {
        err_report_message(rc, K25_OUT_OF_MEMORY_200, nullptr);
        return nullptr;
    }
    // Zero is the meaning of "none" for the OK, Apply and Cancel items and for the radio count.
    // The three handlers are then filled in because the common code calls them without a null
    // test; a dialog replaces the ones it needs and must not set them to null.
    std::memset(s, 0, sizeof *s);
    s->item_handler = default_item_handler;
    s->accept_handler = default_accept;
    s->release_handler = default_release;
    s->rc = rc;
    return s;
}

int dlg_item_callback(ut_context *tk, ui_event *event, void *data)
{
    auto *s = static_cast<dlg_state *>(data);
    run_context *rc = s->rc;
    const int32_t code = static_cast<int32_t>(event->word[0]);
    auto *source = reinterpret_cast<ui_view *>(event->word[1]);
    // Bits 8 to 14 of the code pick the event family: 0x1003 gives 0x10 and the item's number is
    // looked up, while 0x2003 gives 0x20 and the number stays -1. The tests for number >= 0 below
    // rely on that -1.
    const int32_t number = ((code >> 8) & 0x7F) == 0x10 && source ? item_number_of_view(rc, source) : -1;
    // The dialog's own handler comes first, and a nonzero result ends the event here. The state
    // isn't read again on that path, so a handler that has torn the dialog down must return
    // nonzero.
    if (const int32_t handled = s->item_handler(code, s, number))
        return handled;
    const bool from_content = source == s->content;
    if (code == UIEV_SHOWN && from_content) {
        if (ui_view *focus = s->focus_item >= 0 ? item(s, s->focus_item) : nullptr)
            uiezFocusView(tk, focus);
        // The groups are brought in line with their selected numbers once the content is shown, so
        // a dialog only has to fill in radio_groups and radio_count beforehand.
        for (int32_t g = 0; g < s->radio_count && !pending(rc); ++g)
            set_group(s, s->radio_groups[g]);
    } else if (code == UIEV_BUTTON_PRESSED && number >= 0) {
        // OK first, then Apply, then Cancel: a dialog without Apply keeps 0 there.
        if (number == s->ok_item) {
            // Detaching frees the state, so the callback has to return at once and must not reach
            // anything that uses s. When the handler refuses, control falls to settle_error, which
            // reports a pending error and clears it.
            if (s->accept_handler(s)) {
                dlg_detach_item_listeners(rc, s);
                return 1;
            }
        } else if (number == s->apply_item) {
            // Apply runs the same accept handler as OK but keeps the dialog open. The button group
            // is updated only if all three items are set, because the call needs the view of each.
            if (s->accept_handler(s) && s->ok_item && s->apply_item && s->cancel_item)
                item_enable_button_group(tk, item(s, s->ok_item), item(s, s->apply_item), item(s, s->cancel_item));
        } else if (number == s->cancel_item) {
            dlg_detach_item_listeners(rc, s);
            return 1;
        }
    } else if (code == UIEV_RADIO_CHECKED && number >= 0) {
        // The first group whose range holds the number takes the new selection, so group ranges
        // should not overlap. A radio item outside the groups is left alone.
        for (int32_t g = 0; g < s->radio_count; ++g)
            if (number >= s->radio_groups[g].first && number <= s->radio_groups[g].last) {
                s->radio_groups[g].selected = number;
                set_group(s, s->radio_groups[g]);
                break;
            }
    } else if (code == UIEV_DESTROY && from_content) {
        // This path serves a content view destroyed while the callback is still attached. The
        // state is gone after this line, which is why settle_error is given the local rc rather
        // than s->rc.
        release_state(s);
        settle_error(rc);
        return 0;
    }
    settle_error(rc);
    return 0;
}

void dlg_detach_item_listeners(run_context *rc, void *data)
{
    auto *s = static_cast<dlg_state *>(data);
    // A removal that fails returns before anything is taken apart, so the window and the state
    // both stay as they were.
    if (s->listeners && s->owner && rc->ui_shell && rc->ui_shell->listeners &&
        shell_listeners_remove(rc, rc->ui_shell->listeners, nullptr) != 0)
        return;
    ui_window *window = s->window;
    // The views hear of their destruction only once the loop delivers it, after the state is
    // gone: they are let go of first, and the state is freed here.
    if (s->content) {
        dlg_untrack_item_changes(toolkit(rc), s->content);
        // With the callback still attached, the later destroy event would reach dlg_item_callback
        // with a freed state and release it a second time.
        item_view_set_callback(rc, s->content, nullptr, nullptr);
    }
    if (window)
        shell_close_window(rc, window, nullptr, 1);
    release_state(s);
}

// ---- Value bindings ---------------------------------------------------------------------

dlg_value_record *dlg_value_record_create(run_context *rc, const char *const *texts, int32_t count, int32_t selected)
{
    auto *r = static_cast<dlg_value_record *>(rmem_alloc(rc, sizeof(dlg_value_record)));
    char **copies = count > 0 ? static_cast<char **>(rmem_alloc(rc, sizeof(char *) * size_t(count))) : nullptr;
    // With a count of 0 the null array is expected and not a failure. Otherwise both blocks are
    // needed, and whichever one was obtained is given back.
    if (!r || (count > 0 && !copies)) {
        rmem_free(rc, r);
        rmem_free(rc, copies);
        err_report_message(rc, K25_OUT_OF_MEMORY_200, nullptr);
        return nullptr;
    }
    std::memset(r, 0, sizeof *r);
    // The record owns copies of the texts, so the caller's array may go away after the call. A
    // null entry becomes an empty text, which keeps the indexes in step with the caller's.
    for (int32_t i = 0; i < count; ++i)
        copies[i] = rmem_strdup(rc, texts[i] ? texts[i] : "");
    r->texts = copies;
    r->count = count;
    r->selected = selected;
    return r;
}

dlg_binding *dlg_item_binding_create(run_context *rc, ui_view *view, int32_t item_kind, void *value,
                                     int32_t storage_kind)
{
    auto *b = static_cast<dlg_binding *>(rmem_alloc(rc, sizeof(dlg_binding)));
    if (!b) {
        err_report_message(rc, K25_OUT_OF_MEMORY_200, nullptr);
        return nullptr;
    }
    b->view = view;
    b->item_kind = item_kind;
    b->storage_kind = storage_kind;
    // The storage kind says how value is read. Kind 2 points to a 16-bit number and the default to
    // a 32-bit one, both copied, with null read as 0. For 4, 6 and 7 the pointer itself is kept,
    // and dlg_free_item_value later frees what it points to.
    switch (storage_kind) {
    case 2:
        b->value = value ? *static_cast<int16_t *>(value) : 0;
        break;
    case 4:
    case 6:
    case 7:
        b->value = reinterpret_cast<intptr_t>(value);
        break;
    default:
        b->value = value ? *static_cast<int32_t *>(value) : 0;
        break;
    }
    if (dlg_binding_show_value(rc, b) != 0) {
        show_pending(rc);
        // Only the binding is freed on failure, so the value passed in still belongs to the
        // caller.
        rmem_free(rc, b);
        return nullptr;
    }
    return b;
}

namespace {

int32_t show(run_context *rc, dlg_binding *b, bool later)
{
    // The one value field is read in three ways, and the item kind decides which of them is valid.
    // The two pointers must not be followed before the switch has picked a kind that uses them.
    auto *record = reinterpret_cast<dlg_value_record *>(b->value);
    auto *text = reinterpret_cast<const char *>(b->value);
    const int32_t value = static_cast<int32_t>(b->value);
    ut_context *tk = toolkit(rc);
    switch (b->item_kind) {
    case DLG_ITEM_LISTBOX:
        // A value of 0 leaves the list box's selection untouched.
        if (b->value) {
            const int32_t index = value;
            item_textlist_set_range(rc, b->view, &index, 1);
        }
        break;
    case DLG_ITEM_CHECKBOX:
        item_checkbox_set(rc, b->view, value);
        break;
    case DLG_ITEM_RADIO:
        item_radio_set(rc, b->view, value);
        break;
    case DLG_ITEM_TEXTLIST:
        if (record) {
            // The entries are loaded on the first showing; a later one changes just the selection
            // and keeps the list in the item.
            if (!later)
                item_textlist_set_list(rc, b->view, record->texts, record->count);
            // The range includes both ends: selected 2 and last_selected 4 give n = 3 and the
            // indexes 2, 3 and 4. A selected of -1, which reading an empty selection leaves
            // behind, selects nothing.
            if (record->selected >= 0 && record->last_selected >= record->selected) {
                const int32_t n = record->last_selected - record->selected + 1;
                auto *indexes = static_cast<int32_t *>(rmem_alloc(rc, sizeof(int32_t) * size_t(n)));
                for (int32_t i = 0; indexes && i < n; ++i)
                    indexes[i] = record->selected + i;
                if (indexes)
                    item_textlist_set_range(rc, b->view, indexes, n);
                rmem_free(rc, indexes);
            }
        }
        break;
    case DLG_ITEM_POPLIST:
        if (record) {
            if (!later)
                item_poplist_set_list(rc, b->view, record->texts, record->count);
            item_poplist_set_index(rc, b->view, record->selected);
        }
        break;
    case DLG_ITEM_FIELD:
        if (text) {
            item_field_set_text(rc, b->view, text);
            if (later)
                if (const int status = uifino(tk, b->view); status != 0)
                    toolkit_failed(rc, status);
        }
        break;
    case DLG_ITEM_TEXTEDIT:
        if (text) {
            item_text_set(rc, b->view, text);
            if (later)
                if (const int status = uiteno(tk, b->view); status != 0)
                    toolkit_failed(rc, status);
        }
        break;
    default:
        break;
    }
    // An error whose code is 0 is returned as 1, so a failure can't be taken for success. An error
    // that was already pending on entry counts as a failure too.
    return pending(rc) ? static_cast<int32_t>(rc->pending_code ? rc->pending_code : 1) : 0;
}

void free_texts(run_context *rc, dlg_value_record *r)
{
    for (int32_t i = 0; r->texts && i < r->count; ++i)
        rmem_free(rc, r->texts[i]);
    rmem_free(rc, r->texts);
    // Pointer and count are reset together, so the record is a valid empty one until new texts are
    // read into it.
    r->texts = nullptr;
    r->count = 0;
}

}  // namespace

int32_t dlg_binding_show_value(run_context *rc, dlg_binding *binding)
{
    return show(rc, binding, false);
}

int32_t dlg_set_item_value(run_context *rc, dlg_binding *binding)
{
    return show(rc, binding, true);
}

int32_t dlg_read_item_value(run_context *rc, dlg_binding *b)
{
    auto *record = reinterpret_cast<dlg_value_record *>(b->value);
    switch (b->item_kind) {
    case DLG_ITEM_LISTBOX:
        b->value = item_textlist_get_index(rc, b->view);
        break;
    case DLG_ITEM_CHECKBOX:
        b->value = item_checkbox_get(rc, b->view);
        break;
    case DLG_ITEM_RADIO:
        b->value = item_radio_get(rc, b->view);
        break;
    case DLG_ITEM_TEXTLIST:
        if (record) {
            int32_t *indexes = nullptr, count = 0;
            item_textlist_get_selected_list(rc, b->view, &indexes, &count);
            free_texts(rc, record);
            item_textlist_get_items(rc, b->view, &record->texts, &record->count);
            // The selection is kept as its first and last index: 2, 3 and 4 are stored as 2 and 4,
            // and an empty one as -1 twice. The indexes are read before the old texts are dropped.
            record->selected = count > 0 ? indexes[0] : -1;
            record->last_selected = count > 0 ? indexes[count - 1] : -1;
            rmem_free(rc, indexes);
        }
        break;
    case DLG_ITEM_POPLIST:
        if (record) {
            free_texts(rc, record);
            item_poplist_get_list(rc, b->view, &record->texts, &record->count);
            record->selected = item_poplist_get_index(rc, b->view);
            fe_free_string(rc, &record->selected_text);
            record->selected_text = item_poplist_get_text(rc, b->view);
        }
        break;
    case DLG_ITEM_FIELD:
    case DLG_ITEM_TEXTEDIT: {
        char *old = reinterpret_cast<char *>(b->value);
        // The new text is fetched before the old one goes. The old text is freed for storage kind
        // 4 alone, the kind whose value is a string owned by the binding.
        char *now = b->item_kind == DLG_ITEM_FIELD ? item_field_get_text(rc, b->view) : item_text_get(rc, b->view);
        if (b->storage_kind == 4)
            fe_free_string(rc, &old);
        b->value = reinterpret_cast<intptr_t>(now);
        break;
    }
    default:
        break;
    }
    return pending(rc) ? static_cast<int32_t>(rc->pending_code ? rc->pending_code : 1) : 0;
}

int32_t dlg_free_item_value(run_context *rc, dlg_binding *b)
{
    auto *record = reinterpret_cast<dlg_value_record *>(b->value);
    // Only what the value points to is freed, and the binding itself stays. Plain numbers need no
    // freeing. Setting the value to 0 keeps a second call from freeing the same memory again.
    if (b->storage_kind == 4) {
        char *text = reinterpret_cast<char *>(b->value);
        fe_free_string(rc, &text);
    } else if ((b->storage_kind == 6 || b->storage_kind == 7) && record) {
        free_texts(rc, record);
        fe_free_string(rc, &record->selected_text);
        rmem_free(rc, record);
    }
    b->value = 0;
    return 0;
}

int32_t dlg_read_bindings(run_context *rc, dlg_binding **bindings, int32_t count)
{
    // Null entries are skipped, so an array may have gaps. Reading stops at the first failure and
    // returns its code; bindings before it already hold their new values.
    for (int32_t i = 0; i < count; ++i)
        if (bindings[i])
            if (const int32_t code = dlg_read_item_value(rc, bindings[i]))
                return code;
    return 0;
}

int32_t dlg_free_bindings(run_context *rc, dlg_binding **bindings, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (bindings[i])
            if (const int32_t code = dlg_free_item_value(rc, bindings[i]))
                return code;
    return 0;
}

// ---- Panels and the file dialog ---------------------------------------------------------

dlg_panel *shell_load_panel(run_context *rc, const char *resource_name, const char *second_name)
{
    ui_window *window = second_name ? shell_load_resource_window_as(rc, resource_name, second_name)
                                    : shell_load_resource_window(rc, resource_name);
    ui_view *content = window ? uiwnzContentView(window) : nullptr;
    auto *panel = content ? static_cast<dlg_panel *>(rmem_alloc(rc, sizeof(dlg_panel))) : nullptr;
    // A missing window, content view or memory block all lead here. Unlike load_dialog, the error
    // is left pending and not shown, so the caller has to do that.
    if (!panel) {
        if (window)
            uiwnd(toolkit(rc), window);
        if (!pending(rc))
            err_set_pending(rc, 2, 1);
        return nullptr;
    }
    std::memset(panel, 0, sizeof *panel);
    panel->rc = rc;
    panel->window = window;
    panel->content = content;
    return panel;
}

int32_t dlg_run_file_dialog(run_context *rc, int32_t title_message, uint32_t kinds, dlg_accept_fn completion,
                            ui_view *, void *data)
{
    // The shell's dialog marker tells its event handling that the file dialog runs.
    uint32_t *marker = rc->ui_shell ? &rc->ui_shell->state_words[DLG_MARKER_WORD] : nullptr;
    if (marker)
        *marker = 250;
    auto *shared = static_cast<ui_file_dialog *>(rc->ui_shell ? rc->ui_shell->file_dialog : nullptr);
    // The shell's dialog keeps the last name chosen in it (the report's own, after an Open or
    // a Save As), and the toolkit takes no empty name: a run on it would offer that file to be
    // written over. This run asks on a dialog of its own, with no name, in the folder the
    // shell's dialog was last in, and leaves the name chosen there for the next one.
    ut_context *tk = toolkit(rc);
    ui_file_dialog_attrs start{};
    ui_file_dialog_attrs last{};
    last.mask = UIFDA_DIRECTORY;
    const bool has_last = shared && uifdg(tk, shared, &last) == 0;
    if (has_last && last.directory.text && *last.directory.text) {
        start.mask = UIFDA_DIRECTORY;
        start.directory = last.directory;
    }
    ui_file_dialog *dialog = shared ? uifdc(tk, &start) : nullptr;
    // The directory in start still points into last, so last can be freed only after the new
    // dialog has been created from it.
    if (has_last)
        uifdf(tk, &last);
    // Setting the error makes the test below skip the run, while the cleanup and the marker reset
    // at the end still take place.
    if (shared && !dialog)
        err_set_pending(rc, 4, 3001);
    int32_t result = 0;
    if (!pending(rc))
        result = dlg_file_dialog(rc, dialog, title_message, kinds, completion, data, nullptr);
    if (dialog) {
        ui_file_dialog_attrs chosen{};
        chosen.mask = UIFDA_PATH;
        // The path goes back to the shell's dialog only after a nonzero result, so a cancelled run
        // leaves its last name as it was.
        if (result && uifdg(tk, dialog, &chosen) == 0) {
            uifds(tk, shared, &chosen);
            uifdf(tk, &chosen);
        }
        uifdd(tk, dialog);
    }
    // No path returns between setting the marker and this line, so it can't stay set after the
    // dialog has ended.
    if (marker)
        *marker = 0;
    return pending(rc) ? 0 : result;
}

namespace {

void restore_selection(run_context *rc, const dlg_file_item *d)
{
    ut_context *tk = toolkit(rc);
    // An item that is not a field is treated as a text editor, so d->item must be one of the two.
    if (uivwgc(tk, d->item) == uifivc(tk)) {
        ui_field_attrs a{};
        a.mask = UIFIA_SELECTION;
        a.fselect = d->selection_start;
        a.lselect = d->selection_end;
        uifis(tk, d->item, &a);
    } else {
        ui_tedit_attrs a{};
        a.mask = UITEA_SELECTION;
        a.fselect = d->selection_start;
        a.lselect = d->selection_end;
        uites(tk, d->item, &a);
    }
}

}  // namespace

int32_t dlg_file_result_to_text_item(run_context *rc, const dlg_chosen_name *chosen, int32_t, void *data)
{
    auto *d = static_cast<dlg_file_item *>(data);
    shell_busy_set(rc);
    restore_selection(rc, d);
    // This writes the item's text out to the chosen file. A null or empty name writes nothing and
    // gives 0, and the busy state is still cleared afterwards.
    const int32_t result = chosen && chosen->name && *chosen->name ? item_write_text_to_file(rc, chosen->name, d->item) : 0;
    shell_busy_clear(rc);
    return pending(rc) ? 0 : result;
}

int32_t dlg_file_result_to_file_item(run_context *rc, const dlg_chosen_name *chosen, int32_t, void *data)
{
    auto *d = static_cast<dlg_file_item *>(data);
    shell_busy_set(rc);
    // The saved selection is put back before the file's text is inserted into the item.
    restore_selection(rc, d);
    const int32_t result = chosen && chosen->name ? item_insert_file_text(rc, chosen->name, d->item) : 0;
    shell_busy_clear(rc);
    return pending(rc) ? 0 : result;
}
