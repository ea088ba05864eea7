// The place of a document window of the main window: its first place kept inside the main
// window's client area, and the whole client area again after the main window grew.
#include "main_window_place.h"

#include <algorithm>

#include "kolvane.h"
#include "run_context.h"
#include "ymbsh.h"

namespace {

ut_context *toolkit(run_context *rc) { return static_cast<ut_context *>(rc->store_context); }

// The main window's client area, when it has one yet.
bool main_client_area(ut_context *tk, ui_window *window, ui_window_attrs *client)
{
    ui_window *root = nullptr;
    client->mask = UIWA_SIZE;
    return uiwsgr(tk, &root) == 0 && root && root != window && uiwng(tk, root, client) == 0 && client->width > 0 &&
           client->height > 0;
}

}  // namespace

bool doc_place_in_main_window(run_context *rc, ui_window *window, defhandle *object, int32_t smallest)
{
    ut_context *tk = toolkit(rc);
    ui_window_attrs client{};
    if (!window || !main_client_area(tk, window, &client))
        return false;
    // Without a navigator the first place has no height: the whole client area then shows the
    // window's scroll bars and edges.
    ui_window_attrs place{};
    disp_initial_geometry(rc, &place, object);
    int32_t x = std::clamp<int32_t>(place.x, 0, client.width - 1), y = std::clamp<int32_t>(place.y, 0, client.height - 1);
    int32_t width = std::min<int32_t>(place.width, client.width - x), height = std::min<int32_t>(place.height, client.height - y);
    const bool whole = width < smallest || height < smallest ||
                       (x == 0 && y == 0 && width == client.width && height == client.height);
    if (whole) {
        x = y = 0;
        width = client.width;
        height = client.height;
    }
    ui_window_attrs a{};
    a.mask = UIWA_POSITION | UIWA_SIZE;
    a.x = static_cast<int16_t>(x);
    a.y = static_cast<int16_t>(y);
    a.width = static_cast<int16_t>(width);
    a.height = static_cast<int16_t>(height);
    return uiwns(tk, window, &a) == 0 && whole;
}

void doc_refit_to_main_window(run_context *rc, ui_window *window)
{
    ut_context *tk = toolkit(rc);
    ui_window_attrs client{}, now{};
    now.mask = UIWA_SIZE;
    if (!window || !main_client_area(tk, window, &client) || uiwng(tk, window, &now) != 0 ||
        (now.width == client.width && now.height == client.height))
        return;
    ui_window_attrs a{};
    a.mask = UIWA_POSITION | UIWA_SIZE;
    a.width = client.width;
    a.height = client.height;
    uiwns(tk, window, &a);
}
