// The window manager's close request for the display tests (window_manager.h).
#include "window_manager.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <xcb/xcb.h>

namespace {

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

}  // namespace

bool send_delete_window(uint32_t window)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom(connection, "WM_PROTOCOLS");
    message.data.data32[0] = atom(connection, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_generic_error_t *error = xcb_request_check(
        connection, xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                           reinterpret_cast<const char *>(&message)));
    const bool sent = error == nullptr;
    std::free(error);
    xcb_disconnect(connection);
    return sent;
}

bool send_pointer_motion(uint32_t window, int16_t x, int16_t y)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    xcb_motion_notify_event_t motion{};
    motion.response_type = XCB_MOTION_NOTIFY;
    motion.time = XCB_CURRENT_TIME;
    motion.root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    motion.event = window;
    motion.event_x = x;
    motion.event_y = y;
    motion.root_x = x;
    motion.root_y = y;
    motion.same_screen = 1;
    xcb_generic_error_t *error = xcb_request_check(
        connection, xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_POINTER_MOTION,
                                           reinterpret_cast<const char *>(&motion)));
    const bool sent = error == nullptr;
    std::free(error);
    xcb_disconnect(connection);
    return sent;
}

bool maximise_window(uint32_t window)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t marks[] = {atom(connection, "_NET_WM_STATE_MAXIMIZED_VERT"),
                                atom(connection, "_NET_WM_STATE_MAXIMIZED_HORZ")};
    xcb_generic_error_t *error = xcb_request_check(
        connection, xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, window,
                                                atom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 2, marks));
    if (!error) {
        const uint32_t place[] = {0, 0, screen->width_in_pixels, screen->height_in_pixels};
        error = xcb_request_check(
            connection, xcb_configure_window_checked(connection, window,
                                                     XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y |
                                                         XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                                                     place));
    }
    const bool done = error == nullptr;
    std::free(error);
    xcb_disconnect(connection);
    return done;
}

namespace {

// One ping and its answer: the program answers once it is idle, sending the message back to
// the root window, where this connection listens.
bool ping_once(xcb_connection_t *connection, uint32_t window, xcb_atom_t protocols, xcb_atom_t ping, uint32_t token,
               std::chrono::steady_clock::time_point deadline)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = protocols;
    message.data.data32[0] = ping;
    message.data.data32[1] = token;
    message.data.data32[2] = window;
    xcb_generic_error_t *error = xcb_request_check(
        connection, xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                           reinterpret_cast<const char *>(&message)));
    if (error) {
        std::free(error);
        return false;
    }
    for (;;) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            const bool answer = (event->response_type & 0x7F) == XCB_CLIENT_MESSAGE && [&] {
                auto *e = reinterpret_cast<xcb_client_message_event_t *>(event);
                return e->window == root && e->type == protocols && e->data.data32[0] == ping &&
                       e->data.data32[1] == token && e->data.data32[2] == window;
            }();
            std::free(event);
            if (answer)
                return true;
        }
        if (xcb_connection_has_error(connection))
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{xcb_get_file_descriptor(connection), POLLIN, 0};
        poll(&p, 1, int(left.count()));
    }
}

}  // namespace

bool wait_until_idle(uint32_t window, int timeout_ms)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t protocols = atom(connection, "WM_PROTOCOLS");
    const xcb_atom_t ping = atom(connection, "_NET_WM_PING");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    static uint32_t tokens = 0;
    bool idle = true;
    for (int round = 0; round < 2 && idle; ++round)
        idle = ping_once(connection, window, protocols, ping, ++tokens, deadline);
    xcb_disconnect(connection);
    return idle;
}

bool window_exists(uint32_t window)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    xcb_get_window_attributes_reply_t *reply =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    const bool exists = reply != nullptr;
    std::free(reply);
    xcb_disconnect(connection);
    return exists;
}
