// Where a module is and which kinds are meant: "ymbwfi1" (the file system or the database,
// and the kinds) before a module is opened or saved, "ymbwfi2" (the kinds only) before one is
// deleted. A database the module store cannot hold modules in leaves only the file system.
#include <cstring>

#include "dlg_internal.h"
#include "ymbdlg.h"
#include "ymbsh.h"
#include "zelbrod.h"
#include "k25_messages.h"

using namespace dlg;

namespace {

bool kinds_only(int32_t operation)
{
    return operation == 10312 || operation == 10313;
}

ui_view *item(dlg_state *s, int32_t number)
{
    return item_find_by_number(s->rc, s->content, number);
}

// The server kind of the run's connection: 0 without one.
int32_t connected_server_kind(run_context *rc)
{
    if (!rc->database)
        return 0;
    ros_server_info info{};
    char banner[256] = {};
    rosdtget(nullptr, rc->ca, static_cast<upi_logon_area *>(rc->database), banner, sizeof banner, &info, 0, nullptr);
    return info.kind;
}

}  // namespace

int32_t dlg_connection_keeps_modules(run_context *rc)
{
    const int32_t kind = connected_server_kind(rc);
    return rc->database && rosdtas(&kind) ? 1 : 0;
}

int32_t dlg_choose_module_item_handler(int32_t event, dlg_state *state, int32_t number)
{
    if (event != UIEV_CHECKBOX_CHANGED || number < 1 || number > 4)
        return 0;
    run_context *rc = state->rc;
    ui_view *source = item(state, number);
    if (!source || !item_checkbox_get(rc, source))
        return 0;
    // "Any kind" and the single kinds exclude each other.
    if (number == 1) {
        for (int32_t n = 2; n <= 4; ++n)
            if (ui_view *v = item(state, n))
                item_checkbox_set(rc, v, 0);
    } else if (ui_view *any = item(state, 1)) {
        item_checkbox_set(rc, any, 0);
    }
    return 0;
}

int32_t dlg_choose_module_accept(dlg_state *state)
{
    run_context *rc = state->rc;
    auto *data = static_cast<dlg_location_data *>(state->data);
    int32_t mask = 0;
    const int32_t bits[4] = {1, 2, 4, 8};
    for (int32_t n = 1; n <= 4; ++n)
        if (ui_view *v = item(state, n); v && item_checkbox_get(rc, v))
            mask |= bits[n - 1];
    data->location = 0;
    if (data->has_location)
        if (ui_view *file = item(state, 7); file && item_radio_get(rc, file))
            data->location = 1;
    data->mask = mask;
    data->result = 1;
    return 1;
}

dlg_state *dlg_choose_module_open(run_context *rc, dlg_location_data *data, int32_t operation)
{
    data->result = 0;
    data->has_location = kinds_only(operation) ? 0 : 1;
    dlg_state *state = load_dialog(rc, data->has_location ? "ymbwfi1" : "ymbwfi2");
    if (!state)
        return nullptr;
    state->item_handler = dlg_choose_module_item_handler;
    state->accept_handler = dlg_choose_module_accept;
    state->focus_item = 100;
    state->ok_item = 100;
    state->cancel_item = 101;
    state->data = data;
    if (data->has_location) {
        state->radio_groups = static_cast<dlg_radio_group *>(rmem_alloc(rc, sizeof(dlg_radio_group)));
        if (!state->radio_groups) {
            uiwnd(toolkit(rc), state->window);
            rmem_free(rc, state);
            err_report_message(rc, K25_OUT_OF_MEMORY_200, nullptr);
            return nullptr;
        }
        state->radio_count = 1;
        state->radio_groups[0] = {6, 7, data->location ? 7 : 6};
    }
    if (data->mask & 1)
        data->mask = 1;
    const int32_t bits[4] = {1, 2, 4, 8};
    for (int32_t n = 1; n <= 4; ++n)
        if (ui_view *v = item(state, n))
            item_checkbox_set(rc, v, n == 1 ? data->mask == 1 : (data->mask & bits[n - 1]) && !(data->mask & 1));
    if (ui_view *title = item(state, 0))
        item_label_set(rc, title, msg_text(rc, operation));
    if (data->has_location) {
        if (ui_view *text = item(state, 5))
            item_label_set(rc, text, msg_text(rc, operation == 10310 ? 10317 : 10318));
        // Modules are kept only in the databases the module store knows; with another one
        // connected they can only be files.
        const int32_t kind = connected_server_kind(rc);
        if (rc->database && !rosdtas(&kind)) {
            state->radio_groups[0].selected = 7;
            if (ui_view *database = item(state, 6))
                item_set_enabled(toolkit(rc), database, 0);
        }
    }
    if (data->has_location)
        for (int32_t n = 6; n <= 7; ++n)
            if (ui_view *v = item(state, n))
                item_radio_set(rc, v, n == state->radio_groups[0].selected ? 1 : 0);
    const int32_t window_kind = data->has_location ? 29 : 30;
    return run_dialog(rc, state, window_kind, 0) ? state : nullptr;
}

int32_t dlg_choose_module_location(run_context *rc, int32_t *location, int32_t *mask, int32_t operation)
{
    dlg_location_data data{location ? *location : 0, mask ? *mask : 1, 0, 0};
    dlg_state *state = dlg_choose_module_open(rc, &data, operation);
    if (!state)
        return 0;
    ui_window *window = state->window;
    const int32_t kind = data.has_location ? 29 : 30;
    if (const int run = uiwnru(toolkit(rc), window); run != 0 && run != 9) {
        toolkit_failed(rc, run);
        show_pending(rc);
        if (shell_find_window_by_number(rc, kind) == window)
            dlg_detach_item_listeners(rc, state);
        return 0;
    }
    // The run ended without OK or Cancel: the window and its state go now.
    if (shell_find_window_by_number(rc, kind) == window)
        dlg_detach_item_listeners(rc, state);
    if (data.result) {
        if (location)
            *location = data.location;
        if (mask)
            *mask = data.mask;
    }
    return data.result;
}
