// The find and replace dialog: the find text, the replacement and two options over the active
// window's focused text item, with Find, Replace and Replace All enabled only while there is
// something to find.
#include <string>

#include "dialog_items.h"
#include "dlg_internal.h"
#include "kolvane_controls.h"
#include "ymbdlg.h"
#include "ymbsh.h"
#include "k25_messages.h"

using namespace dlg;

namespace {

// The dialog's data: the find state, the find text and the option bits (2 and 4).
struct find_dialog {
    // Stays null when no window is active as the dialog opens; a button press can create it later.
    // find_release frees it.
    find_state *state;
    std::string pattern;
    uint32_t options;
};

ui_view *item(dlg_state *s, int32_t number)
{
    return item_find_by_number(s->rc, s->content, number);
}

void set_buttons(dlg_state *s)
{
    auto *d = static_cast<find_dialog *>(s->data);
    for (int32_t n : {100, 101, 102})
        if (ui_view *b = item(s, n))
            item_set_enabled(toolkit(s->rc), b, d->pattern.empty() ? 0 : 1);
}

void set_search(dlg_state *s)
{
    auto *d = static_cast<find_dialog *>(s->data);
    // Without a find state or its search there is nothing to update; the pattern and options are
    // still kept in the dialog's data.
    if (!d->state || !d->state->search)
        return;
    find_request r{};
    r.mask = FIND_REQ_PATTERN | FIND_REQ_PATTERN_LENGTH | FIND_REQ_OPTIONS;
    r.pattern = d->pattern.c_str();
    r.pattern_length = static_cast<int32_t>(d->pattern.size());
    // The dialog's bits are translated to the search's own: options 6 turns on both, 4 the regular
    // expression alone.
    r.options = ((d->options & 2) ? FIND_OPT_CASE : 0u) | ((d->options & 4) ? FIND_OPT_REGEX : 0u);
    find_search_set(s->rc, d->state->search, &r);
}

std::string text_of(run_context *rc, ui_view *view)
{
    char *text = view ? pform_field_get_text(rc, view) : nullptr;
    std::string out = text ? text : "";
    // The text from the field is the caller's to free, and it has been copied into out by now.
    fe_free_string(rc, &text);
    return out;
}

int32_t find_item_handler(int32_t event, dlg_state *s, int32_t number)
{
    run_context *rc = s->rc;
    auto *d = static_cast<find_dialog *>(s->data);
    switch (event) {
    case UIEV_FIELD_CHANGED:
        if (number == 0) {
            d->pattern = text_of(rc, item(s, 0));
            set_search(s);
        } else if (number == 1 && d->state) {
            fe_replace_string(rc, &d->state->replacement, text_of(rc, item(s, 1)).c_str());
        }
        set_buttons(s);
        return 0;
    case UIEV_CHECKBOX_CHANGED:
        if (number == 2 || number == 3) {
            // The bit is flipped rather than read from the box, so options must start out matching
            // the boxes: 0 goes with both unticked.
            d->options ^= number == 2 ? 2u : 4u;
            set_search(s);
        }
        return 0;
    case UIEV_BUTTON_PRESSED:
        if (number >= 100 && number <= 102) {
            ui_window *window = rc->ui_shell ? rc->ui_shell->active_window : nullptr;
            if (!window) {
                err_report_message(rc, K25_THERE_IS_NO_WINDOW_TO_SEARCH, nullptr);
                // Returning 1 marks the press as handled and keeps the common button handling away
                // from it.
                return 1;
            }
            // Button 100 gives command 4 and button 102 gives 16. Button 101 gives 8 when flag
            // 0x40 is set in the find state, and otherwise 32.
            const int32_t command = number == 100 ? 4 : number == 102 ? 16 : (d->state && (d->state->flags & 0x40)) ? 8 : 32;
            if (dlg_find_state_create(rc, window, &d->state))
                dlg_find_next(rc, window, d->state, command);
            show_pending(rc);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

void find_release(dlg_state *s)
{
    auto *d = static_cast<find_dialog *>(s->data);
    if (!d)
        return;
    dlg_find_state_free(s->rc, &d->state);
    delete d;
    s->data = nullptr;
}

}  // namespace

void dlg_find_replace(run_context *rc)
{
    // The number 35 is also the kind passed to run_dialog below, so a dialog that is already open
    // is raised instead of a second one being made.
    if (shell_raise_window(rc, 35))
        return;
    ui_window *active = rc->ui_shell ? rc->ui_shell->active_window : nullptr;
    dlg_state *state = load_dialog(rc, "ymbwsr");
    if (!state)
        return;
    // Made with new and therefore deleted in find_release, while the state itself comes from
    // rmem_alloc.
    auto *d = new find_dialog{nullptr, {}, 0};
    state->data = d;
    state->item_handler = find_item_handler;
    state->release_handler = find_release;
    state->focus_item = 0;
    state->cancel_item = 103;
    if (active && !dlg_find_state_create(rc, active, &d->state)) {
        // The callback isn't attached yet, so the data, the window and the state are each released
        // by hand here.
        find_release(state);
        uiwnd(toolkit(rc), state->window);
        rmem_free(rc, state);
        show_pending(rc);
        return;
    }
    if (d->state && d->state->replacement)
        item_field_set_text(rc, item(state, 1), d->state->replacement);
    // The pattern is still empty, so the three buttons start out disabled until text is typed.
    set_buttons(state);
    run_dialog(rc, state, 35, 10009);
}
