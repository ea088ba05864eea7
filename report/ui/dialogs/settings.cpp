// The runtime settings dialog and the tools preferences window: the run options the command
// line sets, changed in items 50 to 72 and stored back for the next run; the preferences
// window adds the preferences page to the same items.
#include <cstring>
#include <map>
#include <mutex>

#include "db.h"
#include "dialog_items.h"
#include "dlg_internal.h"
#include "ymbdlg.h"
#include "ymbsh.h"
#include "k25_messages.h"

using namespace dlg;

namespace {

// The keyword value codes each pop list offers, in the order of its entries (0 ends a list).
struct choice_item {
    int32_t item;
    int32_t run_options::*field;
    int32_t codes[6];
};
const choice_item kChoices[] = {
    {50, &run_options::destype, {0, 22051, 22052, 22053, 22055, 22056}},
    {57, &run_options::orientation, {26380, 22043, 22057, 22058}},
    {58, &run_options::mode, {26380, 22043, 22041, 22042}},
    {59, &run_options::background, {26380, 20132, 20133}},
    {60, &run_options::printjob, {26380, 20132, 20133}},
    {66, &run_options::onsuccess, {25122, 25120, 25121}},
    {67, &run_options::onfailure, {25122, 25120, 25121}},
};
struct text_item {
    int32_t item;
    const char *run_options::*field;
};
const text_item kTexts[] = {
    {51, &run_options::desname},  {52, &run_options::desformat}, {54, &run_options::currency},
    {55, &run_options::thousands}, {56, &run_options::decimal},
};
struct check_item {
    int32_t item;
    int32_t run_options::*field;
};
const check_item kChecks[] = {
    {69, &run_options::readonly}, {70, &run_options::rundebug},
    {71, &run_options::autocommit}, {72, &run_options::nonblocksql},
};

std::mutex changed_lock;
std::map<run_context *, int32_t> &buffers_changed()
{
    static std::map<run_context *, int32_t> runs;
    return runs;
}

int32_t index_of(const choice_item &c, int32_t value)
{
    for (int32_t i = 0; i < 6; ++i)
        if (c.codes[i] == value && (i == 0 || c.codes[i] != 0))
            return i;
    return 0;
}

ui_view *item(dlg_state *s, int32_t number)
{
    return item_find_by_number(s->rc, s->content, number);
}

// One number item checked: 1 with the value (-1 when an optional item is empty), or 0 with
// the item brought to the front.
struct number_item {
    int32_t item;
    int32_t decimals;
    int32_t minimum, maximum;  // in the item's own scale: whole numbers, or 1/10000
    bool optional;
};
const number_item kNumbers[] = {
    {53, 0, 1, 9999, true},  {61, 0, 1, 63, false}, {62, 0, 1, 9999, false}, {63, 0, 1, 63, false},
    {64, 4, 1, 2147483647, true}, {65, 4, 1, 2147483647, true},
};

int32_t check_number(dlg_state *s, const number_item &n, int32_t *value)
{
    run_context *rc = s->rc;
    ui_view *view = item(s, n.item);
    char *text = view ? item_field_get_text(rc, view) : nullptr;
    int32_t ok = 1;
    *value = -1;
    if (!text || !*text) {
        if (!n.optional) {
            err_report_630_with_two_numbers(rc, n.minimum, n.maximum);
            ok = 0;
        }
    } else if (n.decimals == 0) {
        int32_t v = 0;
        ok = fe_parse_decimal_value(rc, text, &v, 0);
        if (ok && (v < n.minimum || v > n.maximum)) {
            err_report_630_with_two_numbers(rc, n.minimum, n.maximum);
            ok = 0;
        }
        *value = v;
    } else {
        ok = fe_parse_measure_in_range(rc, text, value, n.decimals, n.minimum, n.maximum);
    }
    fe_free_string(rc, &text);
    if (!ok)
        refuse_at(rc, s->content, view);
    return ok;
}

void store_text(run_context *rc, const char *&field, ui_view *view)
{
    char *text = view ? item_field_get_text(rc, view) : nullptr;
    if (field)
        rmem_free(rc, const_cast<char *>(field));
    field = nullptr;
    if (text && *text)
        field = text;
    else
        fe_free_string(rc, &text);
}

void note_buffers(run_context *rc, int32_t old_value, int32_t new_value)
{
    if (old_value == new_value)
        return;
    std::lock_guard<std::mutex> hold(changed_lock);
    buffers_changed()[rc] = 1;
}

int32_t preferences_accept(dlg_state *state)
{
    auto *panel = static_cast<dlg_panel *>(state->data);
    if (!prefs_page_validate(state->rc, panel))
        return 0;
    // The page's values are taken only once the runtime items pass too.
    if (!dlg_runtime_settings_accept(state))
        return 0;
    prefs_page_apply(state->rc, panel);
    return 1;
}

void preferences_release(dlg_state *state)
{
    auto *panel = static_cast<dlg_panel *>(state->data);
    if (!panel)
        return;
    prefs_page_free(state->rc, panel);
    rmem_free(state->rc, panel);
    state->data = nullptr;
}

}  // namespace

int32_t dlg_buffers_changed(run_context *rc)
{
    std::lock_guard<std::mutex> hold(changed_lock);
    auto found = buffers_changed().find(rc);
    return found == buffers_changed().end() ? 0 : found->second;
}

void dlg_runtime_settings_fill(run_context *rc, dlg_state *state)
{
    run_options *o = rc->options;
    if (!o)
        return;
    for (const choice_item &c : kChoices)
        if (ui_view *v = item(state, c.item))
            item_poplist_set_index(rc, v, index_of(c, o->*c.field));
    for (const text_item &t : kTexts)
        if (ui_view *v = item(state, t.item))
            item_field_set_text(rc, v, o->*t.field ? o->*t.field : "");
    char text[32];
    if (ui_view *v = item(state, 53))
        item_field_set_text(rc, v, o->copies == -1 ? "" : fe_sprint_long(text, o->copies));
    const int32_t numbers[3] = {o->array_size, o->buffers, o->long_chunk};
    for (int32_t i = 0; i < 3; ++i)
        if (ui_view *v = item(state, 61 + i))
            item_field_set_text(rc, v, fe_sprint_long(text, numbers[i]));
    const bool page_set = o->page_width > 0 && o->page_height > 0;
    const int32_t page[2] = {o->page_width, o->page_height};
    for (int32_t i = 0; i < 2; ++i)
        if (ui_view *v = item(state, 64 + i)) {
            if (page_set)
                util_format_fixed_decimal(text, static_cast<uint32_t>(page[i]), 4);
            item_field_set_text(rc, v, page_set ? text : "");
        }
    if (ui_view *v = item(state, 68))
        item_checkbox_set(rc, v, o->show_param_form ? 1 : 0);
    for (const check_item &c : kChecks)
        if (ui_view *v = item(state, c.item))
            item_checkbox_set(rc, v, o->*c.field ? 1 : 0);
}

int32_t dlg_runtime_settings_accept(dlg_state *state)
{
    run_context *rc = state->rc;
    run_options *o = rc->options;
    if (!o)
        return 1;
    int32_t values[6];
    for (int32_t i = 0; i < 6; ++i)
        if (!check_number(state, kNumbers[i], &values[i]))
            return 0;
    if ((values[4] == -1) != (values[5] == -1)) {
        err_report_message(rc, K25_GIVE_BOTH_PAGE_WIDTH_AND_PAGE, nullptr);
        refuse_at(rc, state->content, item(state, 64));
        return 0;
    }
    for (const choice_item &c : kChoices)
        if (ui_view *v = item(state, c.item)) {
            const int32_t index = item_poplist_get_index(rc, v);
            const int32_t code = index >= 0 && index < 6 ? c.codes[index] : 0;
            o->*c.field = code == 26380 ? 0 : code;
        }
    for (const text_item &t : kTexts)
        store_text(rc, o->*t.field, item(state, t.item));
    o->copies = values[0];
    o->array_size = values[1];
    note_buffers(rc, o->buffers, values[2]);
    o->buffers = values[2];
    o->long_chunk = values[3];
    o->page_width = values[4];
    o->page_height = values[5];
    if (ui_view *v = item(state, 68)) {
        o->show_param_form = item_checkbox_get(rc, v) ? 1 : 0;
        if (o->paramform)
            rmem_free(rc, const_cast<char *>(o->paramform));
        o->paramform = o->show_param_form ? rmem_strdup(rc, msg_text(rc, K25_YES_20132)) : nullptr;
    }
    const int32_t was_autocommit = o->autocommit;
    for (const check_item &c : kChecks)
        if (ui_view *v = item(state, c.item))
            o->*c.field = item_checkbox_get(rc, v) ? 1 : 0;
    // The connection's transactions are implicit: only turning automatic commit off has
    // something to tell it.
    if (rc->database && was_autocommit && !o->autocommit)
        upicof(static_cast<upi_logon_area *>(rc->database));
    return 1;
}

void dlg_runtime_settings(run_context *rc)
{
    if (shell_raise_window(rc, 36))
        return;
    dlg_state *state = load_dialog(rc, "ymbwrs");
    if (!state)
        return;
    state->accept_handler = dlg_runtime_settings_accept;
    state->focus_item = 50;
    state->ok_item = 101;
    state->cancel_item = 100;
    dlg_runtime_settings_fill(rc, state);
    run_dialog(rc, state, 36, 0);
}

void dlg_preferences(run_context *rc)
{
    if (shell_raise_window(rc, 45))
        return;
    // The stored preferences are read when the page first needs them.
    if (!prefs_of_run(rc)->file)
        prefs_load(rc);
    dlg_state *state = dlg_state_create(rc);
    if (!state)
        return;
    dlg_panel *panel = shell_load_panel(rc, "ymbwtp", nullptr);
    if (!panel) {
        rmem_free(rc, state);
        show_pending(rc);
        return;
    }
    state->window = panel->window;
    state->content = panel->content;
    state->data = panel;
    state->accept_handler = preferences_accept;
    state->release_handler = preferences_release;
    state->focus_item = 50;
    state->ok_item = 101;
    state->cancel_item = 100;
    if (!prefs_page_create_bindings(rc, panel)) {
        preferences_release(state);
        uiwnd(toolkit(rc), state->window);
        rmem_free(rc, state);
        show_pending(rc);
        return;
    }
    dlg_runtime_settings_fill(rc, state);
    if (run_dialog(rc, state, 45, 21029))
        prefs_page_attach_rules(rc, state);
}
