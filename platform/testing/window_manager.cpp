// The window manager's close request for the display tests (window_manager.h).
#include "window_manager.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <poll.h>
#include <regex.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// The 0 lets the server create a name it does not know yet, so None comes back only when the
// request itself failed. Every call is a round trip to the server.
xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

// Takes the display from the DISPLAY environment variable. xcb_connect() does not return null on
// failure but a connection in an error state, which must still be given to xcb_disconnect(); hence
// the check and the disconnect that callers make first.
xcb_connection_t *connect_display()
{
    return xcb_connect(nullptr, nullptr);
}

}  // namespace

// True means that the server took the message for an existing window, not that the program has
// closed it; waiting for that is left to wait_until_hidden() and its like. False covers an
// unreachable display and a window that is gone.
bool send_delete_window(uint32_t window)
{
    xcb_connection_t *connection = connect_display();
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    // Zeroed first, so that the data words not filled in below do not carry stray bytes to the
    // program.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom(connection, "WM_PROTOCOLS");
    message.data.data32[0] = atom(connection, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server hands the event to the client that created the window,
    // whatever events it has selected. Checking the request also sends it off and waits for the
    // verdict, so disconnecting right after loses nothing.
    xcb_generic_error_t *error = xcb_request_check(
        connection, xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                           reinterpret_cast<const char *>(&message)));
    const bool sent = error == nullptr;
    std::free(error);
    xcb_disconnect(connection);
    return sent;
}

// Hands the window a made-up motion event and leaves the real pointer where it is. True tells that
// the server accepted the event, which it also does when no client listens for motion on that
// window.
bool send_pointer_motion(uint32_t window, int16_t x, int16_t y)
{
    xcb_connection_t *connection = connect_display();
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
    // Unlike the close request, this goes by the mask: clients that selected pointer motion on the
    // window receive it.
    xcb_generic_error_t *error = xcb_request_check(
        connection, xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_POINTER_MOTION,
                                           reinterpret_cast<const char *>(&motion)));
    const bool sent = error == nullptr;
    std::free(error);
    xcb_disconnect(connection);
    return sent;
}

// Does directly what a window manager would do on a maximise: it marks the window's state and then
// gives it the whole screen. The window keeps the mark if the second step fails, and the result is
// then false.
bool maximise_window(uint32_t window)
{
    xcb_connection_t *connection = connect_display();
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t marks[] = {atom(connection, "_NET_WM_STATE_MAXIMIZED_VERT"),
                                atom(connection, "_NET_WM_STATE_MAXIMIZED_HORZ")};
    // The state is replaced, not added to, so other marks the window had are dropped. It goes
    // before the resize, so that a program reading its state when the new size arrives finds the
    // marks there.
    xcb_generic_error_t *error = xcb_request_check(
        connection, xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, window,
                                                atom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 2, marks));
    if (!error) {
        // The values must stand in the order of the mask's bits, lowest first: x, y, width,
        // height.
        const uint32_t place[] = {0, 0, screen->width_in_pixels, screen->height_in_pixels};
        // `error` is null on this path, so the assignment loses no error that would have to be
        // freed.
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

// Pings sent to windows and answered once their programs are idle, sending the message back
// to the root window, where this connection listens. Each ping names its window and a token of
// its own (the process's id in its high bits, since every waiter on the display sees every
// answer); a window that went away meanwhile answers nothing and is given up. A ping still
// unanswered after a fifth of a second is sent again: an answer to any ping sent after the steps being
// waited for tells the same, and a program that missed one is woken by the next.
bool ping_all(xcb_connection_t *connection, const std::vector<uint32_t> &windows, xcb_atom_t protocols,
              xcb_atom_t ping, std::chrono::steady_clock::time_point deadline, bool gone_is_idle)
{
    // Static, so the numbering goes on from one call to the next: a late answer to the first
    // round's ping does not match a token of the second.
    static uint32_t count = 0;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    std::map<uint32_t, uint32_t> waiting;   // token -> window
    auto send = [&](uint32_t window) {
        // The count fills the low 12 bits and the process id those above: process 5 with count 1
        // gives 5 * 4096 + 1 = 20481. After 4096 pings the low part starts over.
        const uint32_t token = uint32_t(getpid()) << 12 | (++count & 0xFFF);
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = protocols;
        message.data.data32[0] = ping;
        message.data.data32[1] = token;
        message.data.data32[2] = window;
        // The checked send fails at once for a window that no longer exists, and no token is then
        // left waiting for it.
        xcb_generic_error_t *error = xcb_request_check(
            connection, xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                               reinterpret_cast<const char *>(&message)));
        if (error) {
            std::free(error);
            return false;
        }
        // An answer may already have reached this connection's queue by now, but events are looked
        // at only in the loop below, after the token is entered.
        waiting[token] = window;
        return true;
    };
    // `send` stands first in the condition, so every window is pinged even where a missing one is
    // forgiven. Where it is not, the first missing window ends the wait.
    for (uint32_t window : windows)
        if (!send(window) && !gone_is_idle)
            return false;
    auto sent = std::chrono::steady_clock::now();
    // An answer settles every ping its window still has out.
    auto take = [&](xcb_generic_event_t *event) {
        // Answers come through SendEvent, which sets the top bit of the type: a client message,
        // 33, arrives as 161. The mask takes that bit off.
        if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
            auto *e = reinterpret_cast<xcb_client_message_event_t *>(event);
            auto it = waiting.find(e->data.data32[1]);
            // This connection also hears changes to the root's children and the answers meant for
            // other waiters, so the window, both atoms, the token and the window named in the
            // message must all agree.
            if (e->window == root && e->type == protocols && e->data.data32[0] == ping && it != waiting.end() &&
                it->second == e->data.data32[2]) {
                // Copied out, because the loop below erases the entry that `it` points to.
                const uint32_t window = it->second;
                for (auto same = waiting.begin(); same != waiting.end();)
                    same = same->second == window ? waiting.erase(same) : std::next(same);
            }
        }
        // Every event is freed here, whether or not it was an answer, so callers must not touch it
        // after `take`.
        std::free(event);
    };
    while (!waiting.empty()) {
        // Answers are taken before the windows are looked at, so a program that answered and then
        // closed its window counts as having answered.
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection))
            take(event);
        if (waiting.empty())
            break;
        if (xcb_connection_has_error(connection))
            return false;
        // A window that went away while its answer was awaited was closed by its program.
        std::vector<uint32_t> still;
        // A window pinged more than once has several tokens here; `still` lists it once, so that
        // it gets a single new ping.
        for (auto it = waiting.begin(); it != waiting.end();) {
            xcb_get_window_attributes_reply_t *reply =
                xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, it->second), nullptr);
            const bool exists = reply != nullptr;
            std::free(reply);
            if (exists) {
                if (std::find(still.begin(), still.end(), it->second) == still.end())
                    still.push_back(it->second);
                ++it;
                continue;
            }
            // The caller asking about one window gets false for a window that went away, and can
            // tell that from silence with window_exists(), as wait-idle does.
            if (!gone_is_idle)
                return false;
            it = waiting.erase(it);
        }
        if (waiting.empty())
            break;
        const auto now = std::chrono::steady_clock::now();
        // Cut to whole milliseconds, so less than one left counts as none.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        if (left.count() <= 0)
            return false;
        // The result of sending again is not needed: a window that vanished in this moment still
        // has its older token waiting, and the next pass finds it gone.
        if (now - sent >= std::chrono::milliseconds(200)) {
            for (uint32_t window : still)
                send(window);
            sent = now;
        }
        // What the round trips above read off the socket waits in the connection's queue, where
        // a poll of the socket does not see it.
        bool queued = false;
        while (xcb_generic_event_t *event = xcb_poll_for_queued_event(connection))
            take(event), queued = true;
        // Back to the top, since the answers just taken may have settled everything; sleeping now
        // would only delay the result.
        if (queued)
            continue;
        pollfd p{xcb_get_file_descriptor(connection), POLLIN, 0};
        // The sleep is capped at 100 ms so that a due repeat and a vanished window are noticed
        // even when the display stays silent.
        poll(&p, 1, int(std::min<long>(left.count(), 100)));
    }
    return true;
}

// The top-level windows whose programs take pings.
std::vector<uint32_t> pinged_windows(xcb_connection_t *connection, xcb_atom_t protocols, xcb_atom_t ping)
{
    std::vector<uint32_t> windows;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (!tree)
        return windows;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    // Only the root's direct children are asked; windows inside other windows are not listed.
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        // Reads up to 16 atoms. A child that went away since the tree was read gives no reply and
        // is skipped; one without the property gives an empty value and is not listed.
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, children[i], protocols, XCB_ATOM_ATOM, 0, 16), nullptr);
        if (reply) {
            const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
            // The length is in bytes and an atom takes four: 8 bytes are 2 atoms.
            const int count = xcb_get_property_value_length(reply) / 4;
            if (std::find(atoms, atoms + count, ping) != atoms + count)
                windows.push_back(children[i]);
            std::free(reply);
        }
    }
    std::free(tree);
    return windows;
}

// A null connection means that the display could not be reached and there is nothing to close.
// Otherwise whoever asked for it must disconnect it.
struct listening {
    xcb_connection_t *connection;
    xcb_atom_t protocols, ping;
};

// Sets up what ping_all() needs: a connection that hears the answers, and the two atoms a ping
// carries.
listening listen_on_root()
{
    xcb_connection_t *connection = connect_display();
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return {nullptr, 0, 0};
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // Ping answers are sent to the root window for clients that selected changes to its children.
    // Any number of clients may select this at once, so several waiters can share a display.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Not checked, yet in force before the first ping: the server handles one connection's
    // requests in order, and the atoms' replies below come after it.
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    return {connection, atom(connection, "WM_PROTOCOLS"), atom(connection, "_NET_WM_PING")};
}

}  // namespace

// False stands for an unreachable display, for no answer within `timeout_ms` and for a window that
// is gone.
bool wait_until_idle(uint32_t window, int timeout_ms)
{
    const listening l = listen_on_root();
    if (!l.connection)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    bool idle = true;
    // The second ping is sent after the first was answered, so it also stands behind whatever
    // reached the program while it was dealing with the first. Both rounds share one deadline.
    for (int round = 0; round < 2 && idle; ++round)
        idle = ping_all(l.connection, {window}, l.protocols, l.ping, deadline, false);
    xcb_disconnect(l.connection);
    return idle;
}

// Succeeds at once when no window on the display takes pings, and windows that close during the
// wait do not make it fail.
bool wait_until_all_idle(int timeout_ms)
{
    const listening l = listen_on_root();
    if (!l.connection)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    bool idle = true;
    // The windows are listed anew for the second round, so one that a program opened while
    // answering the first is pinged as well.
    for (int round = 0; round < 2 && idle; ++round)
        idle = ping_all(l.connection, pinged_windows(l.connection, l.protocols, l.ping), l.protocols, l.ping, deadline,
                        true);
    xcb_disconnect(l.connection);
    return idle;
}

// A window that exists but is hidden counts. An unreachable display gives false, the same answer
// as for a missing window.
bool window_exists(uint32_t window)
{
    xcb_connection_t *connection = connect_display();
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

namespace {

// Waits until the X window is hidden, or with `any_notice` until the display tells of any change
// to it or to the root's children (its title set, another window mapped): true when one came
// within `timeout_ms`.
bool watch_window(uint32_t window, int timeout_ms, bool any_notice)
{
    xcb_connection_t *connection = connect_display();
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    // Selected before the first look, so that an unmap after it is heard; the root's notices
    // too, as a window whose parent is taken down is hidden with no notice of its own.
    const uint32_t own = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE,
                   children = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &own);
    xcb_change_window_attributes(connection, xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root,
                                 XCB_CW_EVENT_MASK, &children);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    bool hidden = false, noticed = false;
    while (!xcb_connection_has_error(connection)) {
        // The state is asked for afresh on each pass and events merely prompt the next look, so a
        // window already hidden at the start is reported without any event.
        xcb_get_window_attributes_reply_t *reply =
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
        // Viewable means that the window and all its ancestors are mapped, so a hidden parent
        // counts as hidden. No reply means that the window is gone, which counts too.
        hidden = !reply || reply->map_state != XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Comes after the look, so even with no time allowed the window is looked at once.
        if (hidden || noticed || left.count() <= 0)
            break;
        pollfd p{xcb_get_file_descriptor(connection), POLLIN, 0};
        poll(&p, 1, int(left.count()));
        // Everything waiting is drained in one go, so a burst of notices leads to one new look
        // rather than one for each.
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            noticed = any_notice;
            std::free(event);
        }
    }
    xcb_disconnect(connection);
    return hidden || noticed;
}

}  // namespace

// A window already destroyed, or an id that never existed, counts as hidden and gives true.
bool wait_until_hidden(uint32_t window, int timeout_ms)
{
    return watch_window(window, timeout_ms, false);
}

// Waits until none of the root's direct children is mapped, whichever program they belong to.
// False covers an unreachable display as well as time running out.
bool wait_until_no_windows(int timeout_ms)
{
    xcb_connection_t *connection = connect_display();
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // Selected before the first look, so that no window that goes after it goes unheard.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    bool none = false;
    while (!xcb_connection_has_error(connection)) {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
        if (!tree)
            break;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        // All the questions are sent before the first answer is read, so many windows cost about
        // one round trip instead of one each.
        std::vector<xcb_get_window_attributes_cookie_t> asked;
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
            asked.push_back(xcb_get_window_attributes(connection, children[i]));
        // `children` points into the tree, so it can be freed only once every child has been asked
        // about.
        std::free(tree);
        int shown = 0;
        for (const xcb_get_window_attributes_cookie_t &cookie : asked) {
            xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(connection, cookie, nullptr);
            // A window that went away since the tree was read has no reply and adds nothing.
            shown += attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
            std::free(attributes);
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Settled before the time is checked, so a last look that finds nothing shown still
        // succeeds at the deadline.
        if (shown == 0)
            none = true;
        if (none || left.count() <= 0)
            break;
        // A window unmapped or destroyed wakes the wait at once.
        pollfd p{xcb_get_file_descriptor(connection), POLLIN, 0};
        poll(&p, 1, int(left.count()));
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection))
            std::free(event);
    }
    xcb_disconnect(connection);
    return none;
}

// Gives each character past ASCII that no key carries a key of its own, so that typing tools can
// send it. The change belongs to the server and outlives this connection; when a later character
// fails, the keys already set stay set. Empty or plain ASCII text changes nothing.
bool put_characters_on_keyboard(const std::string &text)
{
    xcb_connection_t *connection = connect_display();
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const xcb_keycode_t low = setup->min_keycode, high = setup->max_keycode;
    xcb_get_keyboard_mapping_reply_t *map = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, low, uint8_t(high - low + 1)), nullptr);
    if (!map) {
        xcb_disconnect(connection);
        return false;
    }
    const int per = map->keysyms_per_keycode;
    // This copy is kept up to date as keys are taken below, so a repeated character finds itself
    // and a later one does not take the same key: "éé" uses one key.
    std::vector<xcb_keysym_t> syms(xcb_get_keyboard_mapping_keysyms(map),
                                   xcb_get_keyboard_mapping_keysyms(map) + xcb_get_keyboard_mapping_keysyms_length(map));
    std::free(map);
    bool done = per > 0;
    // The characters of the UTF-8 text past ASCII, each as the keysym a typing tool asks for.
    for (size_t at = 0; done && at < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        // The lead byte gives the length: 0xC3 is below 0xE0, so 2 bytes; 0xE2 gives 3 and 0xF0
        // gives 4.
        const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        // The shift keeps the lead byte's payload bits, 0x1F for two bytes, 0x0F for three and
        // 0x07 for four. For é, bytes C3 A9: 0xC3 & 0x1F is 3, then 3 << 6 | 0x29 is 0xE9.
        uint32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
        // The second condition stops at the end of a text cut off in the middle of a character.
        for (int i = 1; i < length && at + size_t(i) < text.size(); ++i)
            code = code << 6 | (static_cast<unsigned char>(text[at + size_t(i)]) & 0x3F);
        at += size_t(length);
        if (code < 0x80)
            continue;
        // Latin-1 characters are their own keysyms, so é stays 0xE9; others are the code point
        // with 0x1000000 set, so € (U+20AC) becomes 0x10020AC.
        const xcb_keysym_t keysym = code < 0x100 ? code : 0x1000000 | code;
        if (std::find(syms.begin(), syms.end(), keysym) != syms.end())
            continue;
        // The highest keycode without a symbol, leaving the low free ones to the tools that
        // borrow a key for a moment.
        int free_key = -1;
        // `key` counts from the lowest keycode, so its symbols start at `key * per`, and `low` is
        // added again when the change is sent.
        for (int key = high - low; key >= 0 && free_key < 0; --key)
            if (std::all_of(syms.begin() + key * per, syms.begin() + (key + 1) * per,
                            [](xcb_keysym_t s) { return s == 0; }))
                free_key = key;
        if (free_key < 0) {
            done = false;
            break;
        }
        // Set both plain and shifted, so the character comes out whether or not Shift is down; the
        // minimum keeps the fill inside the row when a key has one symbol.
        std::fill(syms.begin() + free_key * per, syms.begin() + free_key * per + std::min(per, 2), keysym);
        // Waits until the server has taken the new key, so the caller can type as soon as this
        // returns. An error ends the outer loop through `done`.
        xcb_generic_error_t *error = xcb_request_check(
            connection, xcb_change_keyboard_mapping_checked(connection, 1, xcb_keycode_t(low + free_key), uint8_t(per),
                                                            syms.data() + free_key * per));
        done = error == nullptr;
        std::free(error);
    }
    xcb_disconnect(connection);
    return done;
}

namespace {

// A window's title as a program sets it: _NET_WM_NAME, else WM_NAME; empty when the window went
// away meanwhile, which is no error here.
std::string window_title(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t net_name, xcb_atom_t utf8)
{
    // Asking for _NET_WM_NAME as UTF8_STRING yields no bytes if it is missing or of another type,
    // and then WM_NAME is read in whatever type it has. The limit of 1024 counts four-byte units,
    // so up to 4096 bytes are read.
    for (const auto &[property, type] : {std::pair{net_name, utf8}, std::pair{xcb_atom_t(XCB_ATOM_WM_NAME),
                                                                             xcb_atom_t(XCB_GET_PROPERTY_TYPE_ANY)}}) {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), nullptr);
        std::string title;
        // Property data is not ended by a zero byte, so the reply's length decides how much is
        // copied.
        if (reply)
            title.assign(static_cast<const char *>(xcb_get_property_value(reply)),
                         size_t(xcb_get_property_value_length(reply)));
        std::free(reply);
        if (!title.empty())
            return title;
    }
    return "";
}

// A window's class as a program sets it: the second of WM_CLASS's two strings (the first is the
// program's name), as `xdotool search --class` matches it; empty when the window went away.
std::string window_class(xcb_connection_t *connection, xcb_window_t window)
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 1024), nullptr);
    std::string both;
    if (reply)
        both.assign(static_cast<const char *>(xcb_get_property_value(reply)), size_t(xcb_get_property_value_length(reply)));
    std::free(reply);
    const size_t first_end = both.find('\0');
    if (first_end == std::string::npos)
        return "";
    const size_t second_end = both.find('\0', first_end + 1);
    // For "xterm\0XTerm\0" the first end is 5 and the second 11, which leaves the 5 characters
    // from 6 on: "XTerm". Without a closing zero byte the rest of the value is taken.
    return both.substr(first_end + 1, second_end == std::string::npos ? std::string::npos : second_end - first_end - 1);
}

// Chooses which text of a window the pattern is held against, so that one search serves both
// titles and classes.
enum class matched_by { title, window_class };

// The first shown window whose title or class matches, as find_window() looks for it.
std::string find_shown(const std::string &pattern_text, matched_by by, int timeout_ms)
{
    regex_t pattern;
    // Case is ignored, and the pattern may match anywhere in the text unless it is anchored with ^
    // or $. A pattern that does not compile gives the same empty answer as no match.
    if (regcomp(&pattern, pattern_text.c_str(), REG_EXTENDED | REG_ICASE | REG_NOSUB) != 0)
        return "";
    xcb_connection_t *connection = connect_display();
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        regfree(&pattern);
        return "";
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Selected before the first look, so that a window mapped during the search leaves an event
    // that ends the sleep below early.
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t net_name = atom(connection, "_NET_WM_NAME"), utf8 = atom(connection, "UTF8_STRING");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string found;
    while (found.empty()) {
        // Each window's children are matched before their own children are looked into, as
        // xdotool lists them.
        std::vector<xcb_window_t> parents{root};
        // One pass handles one level of the tree: `next` gathers the shown children, which become
        // the parents of the following pass.
        while (!parents.empty() && found.empty()) {
            std::vector<xcb_window_t> next;
            for (size_t p = 0; p < parents.size() && found.empty(); ++p) {
                xcb_query_tree_reply_t *tree =
                    xcb_query_tree_reply(connection, xcb_query_tree(connection, parents[p]), nullptr);
                if (!tree)
                    continue;
                const xcb_window_t *children = xcb_query_tree_children(tree);
                for (int i = 0; i < xcb_query_tree_children_length(tree) && found.empty(); ++i) {
                    xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
                        connection, xcb_get_window_attributes(connection, children[i]), nullptr);
                    // A hidden window is skipped together with everything inside it, as nothing
                    // below an unmapped window can be viewable.
                    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
                    std::free(attributes);
                    if (!viewable)
                        continue;
                    next.push_back(children[i]);
                    const std::string text = by == matched_by::title
                                                 ? window_title(connection, children[i], net_name, utf8)
                                                 : window_class(connection, children[i]);
                    if (regexec(&pattern, text.c_str(), 0, nullptr, 0) == 0)
                        found = std::to_string(children[i]);
                }
                std::free(tree);
            }
            parents = std::move(next);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        // Checked after a full look, so a timeout of 0 means exactly one look at the display;
        // wait_until_none() relies on this.
        if (!found.empty() || left.count() <= 0 || xcb_connection_has_error(connection))
            break;
        // A window mapped wakes the wait at once; a title set on a window already shown is seen
        // at the next look.
        pollfd p{xcb_get_file_descriptor(connection), POLLIN, 0};
        // Capped at 20 ms, because titles set on windows already shown send no event to this
        // connection.
        poll(&p, 1, int(std::min<long>(left.count(), 20)));
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection))
            std::free(event);
    }
    xcb_disconnect(connection);
    regfree(&pattern);
    return found;
}

}  // namespace

// Gives the window's id as decimal text, or an empty string when none was shown in time.
std::string find_window(const std::string &name_pattern, int timeout_ms)
{
    return find_shown(name_pattern, matched_by::title, timeout_ms);
}

// The same search and the same form of result as find_window(), held against the class instead of
// the title.
std::string find_window_of_class(const std::string &class_pattern, int timeout_ms)
{
    return find_shown(class_pattern, matched_by::window_class, timeout_ms);
}

namespace {

// Waits until no shown window's title or class matches: looked at again each time the display
// tells of a change to the one found (hidden, its title set) or to the root's windows.
bool wait_until_none(const std::string &pattern, matched_by by, int timeout_ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // One look without waiting. After each change the whole display is searched again, because
        // another window may match once the first is gone.
        const std::string shown = find_shown(pattern, by, 0);
        if (shown.empty())
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        // A window hidden between the search and this watch is caught by the watch's own first
        // look. The watch gets the time that is left, so the rounds together keep to the one
        // deadline.
        if (left.count() <= 0 || !watch_window(uint32_t(std::stoul(shown)), int(left.count()), true))
            return false;
    }
}

}  // namespace

// True at once when no shown window's title matches to begin with; false when one still matches as
// the time runs out.
bool wait_until_none_named(const std::string &name_pattern, int timeout_ms)
{
    return wait_until_none(name_pattern, matched_by::title, timeout_ms);
}

bool wait_until_none_of_class(const std::string &class_pattern, int timeout_ms)
{
    return wait_until_none(class_pattern, matched_by::window_class, timeout_ms);
}
