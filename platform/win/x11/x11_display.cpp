// The X11 display of the window system: each top-level window is an X window showing its
// raster, changed row bands put through shared memory once per loop pass; keys are read
// through xkbcommon (the server's keymap, dead keys and compose), buttons, motion and
// configures are handed back as the window system's own events (display.h).
//
// Invariants:
//  1. A window's shadow holds exactly the pixels last put (strip rows first, then client
//     rows), so Expose is served from it without asking the window system.
//  2. A shared segment is written only after the server answered a request sent after the
//     last put from it (`pending`), so it never reads half-written rows.
//  3. Every entry holds `g_lock`: xcb is thread-safe, the window list and the keyboard state
//     here are not.
#include "display.h"
#include "selection_data.h"
#include "virtual_keys.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>
// The keyboard extension's header names a field `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <string>
#include <utility>
#include <vector>

namespace {

struct x_window {
    xcb_window_t id = 0;
    win_window *window = nullptr;
    int x = 0, y = 0, width = 0, height = 0, strip = 0;   // client size; strip rows above it
    int min_width = 0, min_height = 0, max_width = 0, max_height = 0;   // client size limits (0: none told)
    bool mapped = false, shown = false, focus_when_mapped = false, framed = false;
    int wm_state = 0;                                      // as _NET_WM_STATE last said (WIN_DISPLAY_STATE)
    // width x (strip + height); on a screen of the window system's own pixel layout with
    // shared memory the shadow is the segment itself, so a changed row is copied only once
    std::vector<uint32_t> shadow;
    bool shadow_in_segment = false;
    int shadow_width = 0, shadow_rows = 0;
    xcb_shm_seg_t segment = 0;
    uint8_t *segment_data = nullptr;
    size_t segment_size = 0;
    bool pending = false;                                  // a put from the segment may be unread
    // the sequence of the program's last restack: the configure event it makes tells the
    // geometry the window had then, which a resize sent since has changed
    std::optional<uint16_t> restacked_at;
    xcb_get_input_focus_cookie_t pending_cookie{};
    // Client pixels that lie in memory shared with the server (alloc_pixels) are put straight
    // from there and the shadow keeps only the strip's rows: the last such pixels presented,
    // which serve exposes, and their segment and place in it.
    const uint8_t *direct = nullptr;
    int direct_stride = 0, direct_width = 0, direct_height = 0;
    xcb_shm_seg_t direct_segment = 0;
    uint32_t direct_offset = 0;
};

// Memory handed out by alloc_pixels and the segment the server knows it by.
struct shared_block {
    uint8_t *data;
    size_t size;
    xcb_shm_seg_t segment;
};

struct state {
    xcb_connection_t *connection = nullptr;
    xcb_screen_t *screen = nullptr;
    xcb_gcontext_t gc = 0;
    xcb_atom_t wm_protocols = 0, wm_delete = 0, net_wm_ping = 0, net_wm_name = 0, utf8_string = 0;
    // Pings a window manager (or a test driving the windows) sent, answered once the process
    // has nothing left to do, so that an answer means every event before it was dealt with.
    std::vector<xcb_client_message_event_t> pings;
    xcb_atom_t net_wm_state = 0, state_maximized_vert = 0, state_maximized_horz = 0, state_hidden = 0;
    bool shm = false;
    int bits_per_pixel = 32;
    uint32_t red_mask = 0xFF0000, green_mask = 0xFF00, blue_mask = 0xFF;
    uint32_t max_request_bytes = 0;
    uint8_t xkb_event = 0;
    int32_t keyboard = -1;
    xkb_context *xkb = nullptr;
    xkb_keymap *keymap = nullptr;
    xkb_state *keys = nullptr;
    xkb_compose_table *compose_table = nullptr;
    xkb_compose_state *compose = nullptr;
    std::vector<std::unique_ptr<x_window>> windows;
    std::vector<shared_block> shared;
    std::deque<win_display_event> ready;
    xcb_font_t cursor_font = 0;
    xcb_cursor_t cursors[5] = {};
    int cursor = 0;
    // the process's own cursor pictures by the window system's key, and the one shown (none
    // while a system cursor is)
    std::map<const void *, xcb_cursor_t> pictures;
    xcb_cursor_t picture = 0;
    // a window the pointer is to be grabbed for once the server has mapped it (a grab asked
    // for before then fails, and presses outside it would reach the program's other windows)
    xcb_window_t grab_when_mapped = XCB_NONE;
    bool lost = false;
    // the clipboard: the unseen window that owns and asks for it, what it offers, the INCR
    // transfers under way to other clients
    xcb_window_t utility = 0;
    xcb_atom_t clipboard = 0, targets = 0, timestamp = 0, incr = 0, property = 0;
    bool owning = false;
    std::map<xcb_atom_t, std::shared_ptr<const std::string>> offered;
    struct transfer {
        xcb_window_t requestor;
        xcb_atom_t property, type;
        std::shared_ptr<const std::string> data;
        size_t sent;
        std::chrono::steady_clock::time_point deadline;
    };
    std::vector<transfer> transfers;
};

std::mutex g_lock;
state g;

void grab_pointer(xcb_window_t id);

xcb_atom_t intern(const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(g.connection, xcb_intern_atom(g.connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

x_window *find(xcb_window_t id)
{
    for (auto &w : g.windows)
        if (w->id == id)
            return w.get();
    return nullptr;
}

x_window *handle_of(void *handle)
{
    for (auto &w : g.windows)
        if (w.get() == handle)
            return w.get();
    return nullptr;
}

// ---- Keyboard ------------------------------------------------------------------------------

void load_keymap()
{
    xkb_keymap *keymap = xkb_x11_keymap_new_from_device(g.xkb, g.connection, g.keyboard, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        return;
    xkb_state *keys = xkb_x11_state_new_from_device(keymap, g.connection, g.keyboard);
    if (!keys) {
        xkb_keymap_unref(keymap);
        return;
    }
    xkb_state_unref(g.keys);
    xkb_keymap_unref(g.keymap);
    g.keymap = keymap;
    g.keys = keys;
}

void setup_compose()
{
    // The compose sequences of the person's locale; a program left in the C locale composes as
    // the English UTF-8 one does, so dead keys work wherever it runs.
    const char *locale = std::getenv("LC_ALL");
    if (!locale || !*locale)
        locale = std::getenv("LC_CTYPE");
    if (!locale || !*locale)
        locale = std::getenv("LANG");
    if (!locale || !*locale || !std::strcmp(locale, "C") || !std::strcmp(locale, "POSIX") ||
        !std::strcmp(locale, "C.UTF-8"))
        locale = "en_US.UTF-8";
    g.compose_table = xkb_compose_table_new_from_locale(g.xkb, locale, XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (!g.compose_table)
        g.compose_table = xkb_compose_table_new_from_locale(g.xkb, "en_US.UTF-8", XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (g.compose_table)
        g.compose = xkb_compose_state_new(g.compose_table, XKB_COMPOSE_STATE_NO_FLAGS);
}

bool setup_keyboard()
{
    uint8_t first_event = 0;
    if (!xkb_x11_setup_xkb_extension(g.connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &first_event, nullptr))
        return false;
    g.xkb_event = first_event;
    g.keyboard = xkb_x11_get_core_keyboard_device_id(g.connection);
    g.xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (g.keyboard < 0 || !g.xkb)
        return false;
    load_keymap();
    if (!g.keymap)
        return false;
    const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY |
                            XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    const uint16_t map_parts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP |
                               XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS |
                               XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    xcb_xkb_select_events(g.connection, uint16_t(g.keyboard), events, 0, events, map_parts, map_parts, nullptr);
    setup_compose();
    return true;
}

// The platform's virtual key of a key, from what it types without modifiers; 0 when it has
// none (the window system then takes one from the character).
uint32_t virtual_key(xkb_keysym_t sym)
{
    if (sym >= XKB_KEY_a && sym <= XKB_KEY_z)
        return 'A' + (sym - XKB_KEY_a);
    if (sym >= XKB_KEY_A && sym <= XKB_KEY_Z)
        return 'A' + (sym - XKB_KEY_A);
    if (sym >= XKB_KEY_0 && sym <= XKB_KEY_9)
        return '0' + (sym - XKB_KEY_0);
    if (sym >= XKB_KEY_KP_0 && sym <= XKB_KEY_KP_9)
        return WIN_VK_KEYPAD_0 + (sym - XKB_KEY_KP_0);
    if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F24)
        return WIN_VK_F1 + (sym - XKB_KEY_F1);
    static const struct {
        xkb_keysym_t sym;
        uint8_t key;
    } keys[] = {
        {XKB_KEY_BackSpace, WIN_VK_BACKSPACE}, {XKB_KEY_Tab, WIN_VK_TAB}, {XKB_KEY_ISO_Left_Tab, WIN_VK_TAB},
        {XKB_KEY_Return, WIN_VK_RETURN}, {XKB_KEY_KP_Enter, WIN_VK_RETURN}, {XKB_KEY_Shift_L, WIN_VK_SHIFT},
        {XKB_KEY_Shift_R, WIN_VK_SHIFT}, {XKB_KEY_Control_L, WIN_VK_CONTROL}, {XKB_KEY_Control_R, WIN_VK_CONTROL},
        {XKB_KEY_Alt_L, WIN_VK_ALT}, {XKB_KEY_Alt_R, WIN_VK_ALT}, {XKB_KEY_Meta_L, WIN_VK_ALT},
        {XKB_KEY_Meta_R, WIN_VK_ALT}, {XKB_KEY_ISO_Level3_Shift, WIN_VK_RIGHT_ALT}, {XKB_KEY_Pause, WIN_VK_PAUSE},
        {XKB_KEY_Caps_Lock, WIN_VK_CAPS_LOCK}, {XKB_KEY_Escape, WIN_VK_ESCAPE}, {XKB_KEY_space, WIN_VK_SPACE},
        {XKB_KEY_Prior, WIN_VK_PAGE_UP}, {XKB_KEY_Next, WIN_VK_PAGE_DOWN}, {XKB_KEY_End, WIN_VK_END},
        {XKB_KEY_Home, WIN_VK_HOME}, {XKB_KEY_Left, WIN_VK_LEFT}, {XKB_KEY_Up, WIN_VK_UP},
        {XKB_KEY_Right, WIN_VK_RIGHT}, {XKB_KEY_Down, WIN_VK_DOWN}, {XKB_KEY_Print, WIN_VK_PRINT_SCREEN},
        {XKB_KEY_Insert, WIN_VK_INSERT}, {XKB_KEY_Delete, WIN_VK_DELETE}, {XKB_KEY_Super_L, WIN_VK_LEFT_LOGO},
        {XKB_KEY_Super_R, WIN_VK_RIGHT_LOGO}, {XKB_KEY_Menu, WIN_VK_APPS},
        {XKB_KEY_KP_Multiply, WIN_VK_KEYPAD_MULTIPLY}, {XKB_KEY_KP_Add, WIN_VK_KEYPAD_ADD},
        {XKB_KEY_KP_Subtract, WIN_VK_KEYPAD_SUBTRACT}, {XKB_KEY_KP_Decimal, WIN_VK_KEYPAD_DECIMAL},
        {XKB_KEY_KP_Divide, WIN_VK_KEYPAD_DIVIDE}, {XKB_KEY_Num_Lock, WIN_VK_NUM_LOCK},
        {XKB_KEY_Scroll_Lock, WIN_VK_SCROLL_LOCK}, {XKB_KEY_semicolon, WIN_VK_SEMICOLON},
        {XKB_KEY_equal, WIN_VK_EQUALS}, {XKB_KEY_comma, WIN_VK_COMMA}, {XKB_KEY_minus, WIN_VK_MINUS},
        {XKB_KEY_period, WIN_VK_PERIOD}, {XKB_KEY_slash, WIN_VK_SLASH}, {XKB_KEY_grave, WIN_VK_GRAVE},
        {XKB_KEY_dead_grave, WIN_VK_GRAVE}, {XKB_KEY_bracketleft, WIN_VK_LEFT_BRACKET},
        {XKB_KEY_backslash, WIN_VK_BACKSLASH}, {XKB_KEY_bracketright, WIN_VK_RIGHT_BRACKET},
        {XKB_KEY_apostrophe, WIN_VK_APOSTROPHE}, {XKB_KEY_dead_acute, WIN_VK_APOSTROPHE},
    };
    for (const auto &k : keys)
        if (k.sym == sym)
            return k.key;
    return 0;
}

// The accent a dead key shows on its own, as the platform's international layout types it.
uint32_t accent_of(xkb_keysym_t sym)
{
    switch (sym) {
    case XKB_KEY_dead_acute: return '\'';
    case XKB_KEY_dead_diaeresis: return '"';
    case XKB_KEY_dead_grave: return '`';
    case XKB_KEY_dead_tilde: return '~';
    case XKB_KEY_dead_circumflex: return '^';
    default: return 0;
    }
}

bool is_dead(xkb_keysym_t sym)
{
    return sym >= XKB_KEY_dead_grave && sym <= XKB_KEY_dead_greek;
}

void key_event(const xcb_key_press_event_t *e, bool pressed)
{
    x_window *w = find(e->event);
    if (!w || !g.keys)
        return;
    xkb_keycode_t code = e->detail;
    win_display_event out{};
    out.kind = WIN_DISPLAY_KEY;
    out.window = w->window;
    out.pressed = pressed;
    out.time = e->time;
    out.modifiers = e->state & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL);
    const xkb_keysym_t *plain = nullptr;
    xkb_layout_index_t layout = xkb_state_key_get_layout(g.keys, code);
    if (xkb_keymap_key_get_syms_by_level(g.keymap, code, layout == XKB_LAYOUT_INVALID ? 0 : layout, 0, &plain) > 0)
        out.virtual_key = virtual_key(plain[0]);
    xkb_keysym_t sym = xkb_state_key_get_one_sym(g.keys, code);
    if (!out.virtual_key)
        out.virtual_key = virtual_key(sym);
    if (pressed) {
        bool modified = xkb_state_mod_name_is_active(g.keys, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0 ||
                        xkb_state_mod_name_is_active(g.keys, XKB_MOD_NAME_ALT, XKB_STATE_MODS_EFFECTIVE) > 0;
        out.character = xkb_state_key_get_utf32(g.keys, code);
        if (g.compose && !modified && xkb_compose_state_feed(g.compose, sym) == XKB_COMPOSE_FEED_ACCEPTED) {
            switch (xkb_compose_state_get_status(g.compose)) {
            case XKB_COMPOSE_COMPOSING:
                out.dead = 1;
                out.character = accent_of(sym);
                break;
            case XKB_COMPOSE_COMPOSED:
                out.character = xkb_keysym_to_utf32(xkb_compose_state_get_one_sym(g.compose));
                xkb_compose_state_reset(g.compose);
                break;
            case XKB_COMPOSE_CANCELLED:
                out.character = 0;
                xkb_compose_state_reset(g.compose);
                break;
            default:
                break;
            }
        } else if (is_dead(sym) && !modified) {
            out.dead = 1;
            out.character = accent_of(sym);
        }
    }
    g.ready.push_back(out);
}

// ---- Pixels --------------------------------------------------------------------------------

int mask_shift(uint32_t mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

int mask_bits(uint32_t mask)
{
    int bits = 0;
    for (; mask; mask >>= 1)
        bits += mask & 1;
    return bits;
}

bool native_layout()
{
    return g.bits_per_pixel == 32 && g.red_mask == 0xFF0000 && g.green_mask == 0xFF00 && g.blue_mask == 0xFF;
}

uint32_t to_screen(uint32_t rgb)
{
    auto channel = [](uint32_t value, uint32_t mask) {
        int bits = mask_bits(mask);
        return ((value >> (8 - std::min(bits, 8))) << mask_shift(mask)) & mask;
    };
    return channel((rgb >> 16) & 0xFF, g.red_mask) | channel((rgb >> 8) & 0xFF, g.green_mask) |
           channel(rgb & 0xFF, g.blue_mask);
}

uint32_t *shadow_row(x_window *w, int row)
{
    if (w->shadow_in_segment)
        return reinterpret_cast<uint32_t *>(w->segment_data) + size_t(row) * size_t(w->shadow_width);
    return &w->shadow[size_t(row) * size_t(w->shadow_width)];
}

// Rows [first, last) of the shadow, in the screen's pixel layout, into dst (rows `stride` apart).
void convert_rows(x_window *w, int first, int last, uint8_t *dst, size_t stride)
{
    for (int row = first; row < last; ++row) {
        const uint32_t *src = shadow_row(w, row);
        uint8_t *out = dst + size_t(row - first) * stride;
        if (reinterpret_cast<const uint8_t *>(src) == out) {
            continue;
        } else if (native_layout()) {
            std::memcpy(out, src, size_t(w->shadow_width) * 4);
        } else if (g.bits_per_pixel == 32) {
            for (int x = 0; x < w->shadow_width; ++x) {
                uint32_t p = to_screen(src[x]);
                std::memcpy(out + size_t(x) * 4, &p, 4);
            }
        } else {
            for (int x = 0; x < w->shadow_width; ++x) {
                auto p = uint16_t(to_screen(src[x]));
                std::memcpy(out + size_t(x) * 2, &p, 2);
            }
        }
    }
}

size_t row_bytes(int width)
{
    return size_t(width) * size_t(g.bits_per_pixel / 8);
}

void release_segment(x_window *w)
{
    if (!w->segment_data)
        return;
    if (w->pending) {
        std::free(xcb_get_input_focus_reply(g.connection, w->pending_cookie, nullptr));
        w->pending = false;
    }
    xcb_shm_detach(g.connection, w->segment);
    shmdt(w->segment_data);
    w->segment_data = nullptr;
    w->segment_size = 0;
    w->shadow_in_segment = false;
}

// A segment of `size` bytes that both the process and the server hold: its memory, or null.
uint8_t *attach_segment(size_t size, xcb_shm_seg_t *segment)
{
    int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0)
        return nullptr;
    void *data = shmat(id, nullptr, 0);
    if (data == reinterpret_cast<void *>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return nullptr;
    }
    *segment = xcb_generate_id(g.connection);
    xcb_generic_error_t *error = xcb_request_check(g.connection, xcb_shm_attach_checked(g.connection, *segment, uint32_t(id), 0));
    // Marked for removal once both sides hold it, so no segment outlives the program.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        // A server that cannot reach this machine's memory gets its pixels in requests.
        std::free(error);
        shmdt(data);
        g.shm = false;
        return nullptr;
    }
    return static_cast<uint8_t *>(data);
}

bool make_segment(x_window *w, size_t size)
{
    if (w->segment_data && w->segment_size >= size)
        return true;
    release_segment(w);
    w->segment_data = attach_segment(size, &w->segment);
    if (!w->segment_data)
        return false;
    w->segment_size = size;
    return true;
}

// The shared block that holds all of these pixels, or null.
const shared_block *block_holding(const win_display_pixels *pixels)
{
    const size_t bytes = size_t(pixels->stride) * size_t(std::max(pixels->height - 1, 0)) + size_t(pixels->width) * 4;
    for (const shared_block &b : g.shared)
        if (pixels->data >= b.data && pixels->data + bytes <= b.data + b.size)
            return &b;
    return nullptr;
}

void wait_pending(x_window *w)
{
    if (w->pending) {
        std::free(xcb_get_input_focus_reply(g.connection, w->pending_cookie, nullptr));
        w->pending = false;
    }
}

// Puts a box of the window's shared client pixels (client coordinates) below its strip.
void put_direct(x_window *w, int left, int top, int right, int bottom)
{
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, w->direct_width);
    bottom = std::min(bottom, w->direct_height);
    if (!w->direct || !w->id || left >= right || top >= bottom)
        return;
    wait_pending(w);
    xcb_shm_put_image(g.connection, w->id, g.gc, uint16_t(w->direct_stride / 4), uint16_t(w->direct_height),
                      uint16_t(left), uint16_t(top), uint16_t(right - left), uint16_t(bottom - top), int16_t(left),
                      int16_t(w->shadow_rows + top), g.screen->root_depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
                      w->direct_segment, w->direct_offset);
    w->pending_cookie = xcb_get_input_focus(g.connection);
    w->pending = true;
}

// Puts rows [first, last) of the shadow on the window.
void put_rows(x_window *w, int first, int last)
{
    if (first >= last || !w->id)
        return;
    const size_t stride = row_bytes(w->shadow_width);
    const uint8_t depth = g.screen->root_depth;
    if (g.shm && make_segment(w, stride * size_t(w->shadow_rows))) {
        wait_pending(w);
        convert_rows(w, first, last, w->segment_data + stride * size_t(first), stride);
        xcb_shm_put_image(g.connection, w->id, g.gc, uint16_t(w->shadow_width), uint16_t(w->shadow_rows), 0,
                          uint16_t(first), uint16_t(w->shadow_width), uint16_t(last - first), 0, int16_t(first), depth,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, 0, w->segment, 0);
        w->pending_cookie = xcb_get_input_focus(g.connection);
        w->pending = true;
        return;
    }
    // Without shared memory the rows go in requests the server takes whole.
    const size_t most = std::max<size_t>(1, (g.max_request_bytes - 64) / std::max<size_t>(stride, 1));
    std::vector<uint8_t> buffer;
    for (int row = first; row < last;) {
        int rows = int(std::min<size_t>(most, size_t(last - row)));
        buffer.resize(stride * size_t(rows));
        convert_rows(w, row, row + rows, buffer.data(), stride);
        xcb_put_image(g.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, w->id, g.gc, uint16_t(w->shadow_width), uint16_t(rows), 0,
                      int16_t(row), 0, depth, uint32_t(buffer.size()), buffer.data());
        row += rows;
    }
}

// ---- Entries -------------------------------------------------------------------------------

int display_fd(void)
{
    std::lock_guard<std::mutex> hold(g_lock);
    return xcb_get_file_descriptor(g.connection);
}

void set_size_hints(x_window *w)
{
    // WM_NORMAL_HINTS: the program's own position and size, so a window manager keeps them,
    // and the window's size limits (the strip's rows on top of the client's), so that it keeps
    // a resize within them rather than the window undoing it afterwards.
    uint32_t hints[18] = {};
    hints[0] = 1 | 2;   // USPosition | USSize
    hints[1] = uint32_t(w->x);
    hints[2] = uint32_t(w->y);
    hints[3] = uint32_t(w->width);
    hints[4] = uint32_t(w->height + w->strip);
    if (w->max_width > 0) {
        hints[0] |= 16 | 32;   // PMinSize | PMaxSize
        hints[5] = uint32_t(w->min_width);
        hints[6] = uint32_t(w->min_height + w->strip);
        hints[7] = uint32_t(w->max_width);
        hints[8] = uint32_t(w->max_height + w->strip);
    }
    xcb_change_property(g.connection, XCB_PROP_MODE_REPLACE, w->id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS,
                        32, 18, hints);
}

void set_title_locked(x_window *w, const char *title)
{
    const char *text = title ? title : "";
    auto length = uint32_t(std::strlen(text));
    xcb_change_property(g.connection, XCB_PROP_MODE_REPLACE, w->id, g.net_wm_name, g.utf8_string, 8, length, text);
    xcb_change_property(g.connection, XCB_PROP_MODE_REPLACE, w->id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, length, text);
}

void *display_create(win_window *window, const char *program, const char *class_name, const char *title, int x, int y,
                     int width, int height, int strip)
{
    std::lock_guard<std::mutex> hold(g_lock);
    auto w = std::make_unique<x_window>();
    w->window = window;
    w->x = x;
    w->y = y;
    w->width = std::max(width, 1);
    w->height = std::max(height, 1);
    w->strip = strip;
    w->id = xcb_generate_id(g.connection);
    const uint32_t events = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
                            XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                            XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                            XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_PROPERTY_CHANGE;
    const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, events, g.picture ? g.picture : g.cursors[g.cursor]};
    xcb_create_window(g.connection, XCB_COPY_FROM_PARENT, w->id, g.screen->root, int16_t(x), int16_t(y),
                      uint16_t(w->width), uint16_t(w->height + strip), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      g.screen->root_visual,
                      XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK | (g.cursor || g.picture ? XCB_CW_CURSOR : 0),
                      values);
    std::string wm_class = std::string(program ? program : "") + '\0' + (class_name ? class_name : "") + '\0';
    xcb_change_property(g.connection, XCB_PROP_MODE_REPLACE, w->id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        uint32_t(wm_class.size()), wm_class.data());
    const xcb_atom_t protocols[] = {g.wm_delete, g.net_wm_ping};
    xcb_change_property(g.connection, XCB_PROP_MODE_REPLACE, w->id, g.wm_protocols, XCB_ATOM_ATOM, 32, 2, protocols);
    set_title_locked(w.get(), title);
    set_size_hints(w.get());
    xcb_flush(g.connection);
    g.windows.push_back(std::move(w));
    return g.windows.back().get();
}

void display_destroy(void *handle)
{
    std::lock_guard<std::mutex> hold(g_lock);
    x_window *w = handle_of(handle);
    if (!w)
        return;
    wait_pending(w);
    release_segment(w);
    xcb_destroy_window(g.connection, w->id);
    xcb_flush(g.connection);
    // Events already read for the window go with it.
    std::erase_if(g.ready, [w](const win_display_event &e) { return e.window == w->window; });
    std::erase_if(g.windows, [w](const std::unique_ptr<x_window> &p) { return p.get() == w; });
}

void display_show(void *handle, int show)
{
    std::lock_guard<std::mutex> hold(g_lock);
    x_window *w = handle_of(handle);
    if (!w || w->shown == (show != 0))
        return;
    w->shown = show != 0;
    if (show)
        xcb_map_window(g.connection, w->id);
    else
        xcb_unmap_window(g.connection, w->id);
    xcb_flush(g.connection);
}

void display_move(void *handle, int x, int y, int width, int height, int strip)
{
    std::lock_guard<std::mutex> hold(g_lock);
    x_window *w = handle_of(handle);
    if (!w)
        return;
    w->x = x;
    w->y = y;
    w->width = std::max(width, 1);
    w->height = std::max(height, 1);
    w->strip = strip;
    const uint32_t values[] = {uint32_t(x), uint32_t(y), uint32_t(w->width), uint32_t(w->height + strip)};
    xcb_configure_window(g.connection, w->id,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    set_size_hints(w);
    xcb_flush(g.connection);
}

void display_set_title(void *handle, const char *title)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (x_window *w = handle_of(handle)) {
        set_title_locked(w, title);
        xcb_flush(g.connection);
    }
}

// Copies rows of a picture into the shadow from row `at` on, marking the rows that changed.
void take_rows(x_window *w, const win_display_pixels *pixels, int at, std::vector<char> &changed)
{
    for (int row = 0; row < pixels->height && at + row < w->shadow_rows; ++row) {
        const auto *src = reinterpret_cast<const uint32_t *>(pixels->data + size_t(row) * size_t(pixels->stride));
        uint32_t *dst = shadow_row(w, at + row);
        const size_t bytes = size_t(std::min(pixels->width, w->shadow_width)) * 4;
        if (std::memcmp(dst, src, bytes) != 0) {
            std::memcpy(dst, src, bytes);
            changed[size_t(at + row)] = 1;
        }
    }
}

void display_present(void *handle, const win_display_pixels *client, const win_display_pixels *strip)
{
    std::lock_guard<std::mutex> hold(g_lock);
    x_window *w = handle_of(handle);
    if (!w || !client)
        return;
    const int strip_rows = strip ? strip->height : 0;
    // Shared client pixels need no shadow: it keeps the strip alone.
    const shared_block *shared = g.shm && native_layout() ? block_holding(client) : nullptr;
    const int rows = strip_rows + (shared ? 0 : client->height);
    std::vector<char> changed(size_t(std::max(rows, 0)), 0);
    const bool resized = w->shadow_width != client->width || w->shadow_rows != rows;
    if (resized) {
        // A new size: everything is put again (the shadow starts as no picture could be).
        w->shadow_width = client->width;
        w->shadow_rows = rows;
        const size_t words = size_t(client->width) * size_t(rows);
        release_segment(w);
        if (g.shm && native_layout() && words && make_segment(w, words * 4)) {
            w->shadow.clear();
            w->shadow_in_segment = true;
            std::fill_n(reinterpret_cast<uint32_t *>(w->segment_data), words, 0xFF000000u);
        } else {
            w->shadow.assign(words, 0xFF000000u);
        }
    }
    if (w->shadow_in_segment) {
        // the server may still be reading the segment the rows are compared and copied into
        wait_pending(w);
    }
    if (strip)
        take_rows(w, strip, 0, changed);
    if (!shared)
        take_rows(w, client, strip_rows, changed);
    for (int row = 0; row < rows;) {
        if (!changed[size_t(row)]) {
            ++row;
            continue;
        }
        int end = row;
        while (end < rows && changed[size_t(end)])
            ++end;
        put_rows(w, row, end);
        row = end;
    }
    if (shared) {
        // Straight from the shared pixels: only the changed box, unless the window is new to
        // them or changed its size.
        const bool whole = resized || !w->direct || w->direct_width != client->width ||
                           w->direct_height != client->height;
        w->direct = client->data;
        w->direct_stride = client->stride;
        w->direct_width = client->width;
        w->direct_height = client->height;
        w->direct_segment = shared->segment;
        w->direct_offset = uint32_t(client->data - shared->data);
        if (whole)
            put_direct(w, 0, 0, client->width, client->height);
        else
            put_direct(w, client->changed[0], client->changed[1], client->changed[2], client->changed[3]);
    } else {
        w->direct = nullptr;
    }
    xcb_flush(g.connection);
}

void expose(const xcb_expose_event_t *e)
{
    x_window *w = find(e->window);
    if (!w || w->shadow_width <= 0)
        return;
    put_rows(w, std::min<int>(e->y, w->shadow_rows), std::min<int>(e->y + e->height, w->shadow_rows));
    put_direct(w, e->x, e->y - w->shadow_rows, e->x + e->width, e->y + e->height - w->shadow_rows);
}

void button_event(xcb_window_t window, int kind, int button, int pressed, int x, int y, int root_x, int root_y,
                  uint32_t time)
{
    x_window *w = find(window);
    if (!w)
        return;
    win_display_event out{};
    out.kind = kind;
    out.window = w->window;
    out.button = button;
    out.pressed = pressed;
    out.x = x;
    out.y = y - w->strip;
    out.root_x = root_x;
    out.root_y = root_y;
    out.time = time;
    // A press above the client area on the window's own rows is on its strip; one a grab reports
    // from outside the window (over another window's bar, say) is not, and reaches the grabber.
    if (kind == WIN_DISPLAY_BUTTON && pressed && out.y < 0 && y >= 0)
        out.kind = WIN_DISPLAY_STRIP;
    g.ready.push_back(out);
}

// ---- Clipboard -----------------------------------------------------------------------------
// Another client gets what the process offers in one property, or in pieces through INCR when
// it is large; what another client offers comes the same ways, bounded in size and time.

// Data larger than this goes in INCR pieces of this size.
constexpr size_t incr_piece = 256 * 1024;
// How long another client may take to answer, or to send its next piece.
constexpr auto answer_time = std::chrono::milliseconds(1000);

void notify_requestor(const xcb_selection_request_event_t *e, xcb_atom_t property)
{
    xcb_selection_notify_event_t out{};
    out.response_type = XCB_SELECTION_NOTIFY;
    out.time = e->time;
    out.requestor = e->requestor;
    out.selection = e->selection;
    out.target = e->target;
    out.property = property;
    xcb_send_event(g.connection, 0, e->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&out));
}

void serve_request(const xcb_selection_request_event_t *e)
{
    // Clients of the old protocol name no property: the target's name is used.
    xcb_atom_t property = e->property ? e->property : e->target;
    if (e->selection != g.clipboard || !g.owning) {
        notify_requestor(e, XCB_NONE);
        return;
    }
    if (e->target == g.targets) {
        std::vector<xcb_atom_t> list{g.targets, g.timestamp};
        for (const auto &offer : g.offered)
            list.push_back(offer.first);
        xcb_change_property(g.connection, XCB_PROP_MODE_REPLACE, e->requestor, property, XCB_ATOM_ATOM, 32,
                            uint32_t(list.size()), list.data());
    } else if (e->target == g.timestamp) {
        uint32_t time = XCB_CURRENT_TIME;
        xcb_change_property(g.connection, XCB_PROP_MODE_REPLACE, e->requestor, property, XCB_ATOM_INTEGER, 32, 1, &time);
    } else if (auto found = g.offered.find(e->target); found != g.offered.end()) {
        const std::string &data = *found->second;
        if (data.size() > incr_piece) {
            const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(g.connection, e->requestor, XCB_CW_EVENT_MASK, &mask);
            auto size = uint32_t(data.size());
            xcb_change_property(g.connection, XCB_PROP_MODE_REPLACE, e->requestor, property, g.incr, 32, 1, &size);
            g.transfers.push_back({e->requestor, property, e->target, found->second, 0,
                                   std::chrono::steady_clock::now() + answer_time});
        } else {
            xcb_change_property(g.connection, XCB_PROP_MODE_REPLACE, e->requestor, property, e->target, 8,
                                uint32_t(data.size()), data.data());
        }
    } else {
        property = XCB_NONE;
    }
    notify_requestor(e, property);
}

// The window manager's state of a window changed (_NET_WM_STATE): hidden is minimised, both
// maximised marks maximised, anything else restored. The window system hears of a change.
void window_state_changed(x_window *w)
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        g.connection, xcb_get_property(g.connection, 0, w->id, g.net_wm_state, XCB_ATOM_ATOM, 0, 64), nullptr);
    bool vertical = false, horizontal = false, hidden = false;
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < count; ++i) {
            vertical |= atoms[i] == g.state_maximized_vert;
            horizontal |= atoms[i] == g.state_maximized_horz;
            hidden |= atoms[i] == g.state_hidden;
        }
    }
    std::free(reply);
    const int state = hidden ? 1 : vertical && horizontal ? 2 : 0;
    if (state == w->wm_state)
        return;
    w->wm_state = state;
    win_display_event out{};
    out.kind = WIN_DISPLAY_STATE;
    out.window = w->window;
    out.state = state;
    g.ready.push_back(out);
}

// The requestor took the last piece (deleted the property): the next one, or the empty end.
void continue_transfer(const xcb_property_notify_event_t *e)
{
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(g.transfers, [now](const state::transfer &t) { return t.deadline < now; });
    if (e->state != XCB_PROPERTY_DELETE)
        return;
    for (auto it = g.transfers.begin(); it != g.transfers.end(); ++it) {
        if (it->requestor != e->window || it->property != e->atom)
            continue;
        size_t piece = std::min(incr_piece, it->data->size() - it->sent);
        xcb_change_property(g.connection, XCB_PROP_MODE_REPLACE, it->requestor, it->property, it->type, 8,
                            uint32_t(piece), it->data->data() + it->sent);
        it->sent += piece;
        it->deadline = now + answer_time;
        if (piece == 0)
            g.transfers.erase(it);
        return;
    }
}

void read_event(xcb_generic_event_t *event);

// The next event for which `wanted` says yes, every other one read as usual; null after the
// deadline or when the connection is gone.
template <typename Wanted>
xcb_generic_event_t *wait_for(std::chrono::steady_clock::time_point deadline, Wanted wanted)
{
    for (;;) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(g.connection)) {
            if (wanted(event))
                return event;
            if (event->response_type != 0)
                read_event(event);
            std::free(event);
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || xcb_connection_has_error(g.connection))
            return nullptr;
        pollfd p{xcb_get_file_descriptor(g.connection), POLLIN, 0};
        poll(&p, 1, int(left.count()));
    }
}

// The whole of a property of the utility window, taken off it; false when it passes the bound.
bool take_property(win_selection::collector &into, xcb_atom_t *type)
{
    uint32_t offset = 0;
    for (;;) {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            g.connection, xcb_get_property(g.connection, 1, g.utility, g.property, XCB_GET_PROPERTY_TYPE_ANY, offset, 1 << 18),
            nullptr);
        if (!reply)
            return false;
        if (type)
            *type = reply->type;
        auto length = size_t(xcb_get_property_value_length(reply));
        bool ok = into.add(static_cast<const uint8_t *>(xcb_get_property_value(reply)), length);
        uint32_t after = reply->bytes_after;
        std::free(reply);
        if (!ok)
            return false;
        if (after == 0)
            return true;
        offset += uint32_t(length / 4);
    }
}

void display_own_clipboard(const win_display_target *targets, size_t count)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g.offered.clear();
    for (size_t i = 0; i < count; ++i)
        g.offered[intern(targets[i].name)] =
            std::make_shared<const std::string>(reinterpret_cast<const char *>(targets[i].data), targets[i].size);
    xcb_set_selection_owner(g.connection, g.utility, g.clipboard, XCB_CURRENT_TIME);
    // A round trip: once the clipboard is closed, every other client's request finds this one
    // the owner, as a program told to paste next expects (the server orders one client's
    // requests, not several clients').
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(g.connection, xcb_get_selection_owner(g.connection, g.clipboard), nullptr);
    g.owning = owner && owner->owner == g.utility;
    std::free(owner);
}

int display_owns_clipboard(void)
{
    std::lock_guard<std::mutex> hold(g_lock);
    // The server knows at once when another client took it; the event saying so may still wait.
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(g.connection, xcb_get_selection_owner(g.connection, g.clipboard), nullptr);
    if (!owner || owner->owner != g.utility) {
        g.owning = false;
        g.offered.clear();
    }
    std::free(owner);
    return g.owning ? 1 : 0;
}

int display_fetch_clipboard(const char *target, void (*append)(void *, const uint8_t *, size_t), void *context)
{
    std::lock_guard<std::mutex> hold(g_lock);
    xcb_atom_t asked = intern(target);
    xcb_delete_property(g.connection, g.utility, g.property);
    xcb_convert_selection(g.connection, g.utility, g.clipboard, asked, g.property, XCB_CURRENT_TIME);
    xcb_flush(g.connection);
    xcb_generic_event_t *answer = wait_for(std::chrono::steady_clock::now() + answer_time, [](xcb_generic_event_t *e) {
        return (e->response_type & 0x7F) == XCB_SELECTION_NOTIFY &&
               reinterpret_cast<xcb_selection_notify_event_t *>(e)->requestor == g.utility;
    });
    if (!answer)
        return 0;
    bool given = reinterpret_cast<xcb_selection_notify_event_t *>(answer)->property != XCB_NONE;
    std::free(answer);
    if (!given)
        return 0;
    win_selection::collector data;
    xcb_atom_t type = XCB_NONE;
    if (!take_property(data, &type))
        return 0;
    // Some owners answer every target with their text: a private format must come back under
    // its own type to count, while the text targets take any of the text types.
    const bool text = std::strcmp(target, "UTF8_STRING") == 0 || std::strcmp(target, "STRING") == 0 ||
                      std::strcmp(target, "TEXT") == 0 || std::strncmp(target, "text/", 5) == 0;
    if (!text && type != asked && type != g.incr)
        return 0;
    if (type == g.incr) {
        // Taking the INCR property off asked for the first piece; an empty piece ends it.
        data = win_selection::collector{};
        for (;;) {
            xcb_generic_event_t *piece = wait_for(std::chrono::steady_clock::now() + answer_time, [](xcb_generic_event_t *e) {
                auto *p = reinterpret_cast<xcb_property_notify_event_t *>(e);
                return (e->response_type & 0x7F) == XCB_PROPERTY_NOTIFY && p->window == g.utility &&
                       p->atom == g.property && p->state == XCB_PROPERTY_NEW_VALUE;
            });
            if (!piece)
                return 0;
            std::free(piece);
            size_t before = data.data.size();
            if (!take_property(data, nullptr))
                return 0;
            if (data.data.size() == before)
                break;
        }
    }
    append(context, reinterpret_cast<const uint8_t *>(data.data.data()), data.data.size());
    return 1;
}

void read_event(xcb_generic_event_t *event)
{
    const uint8_t type = event->response_type & 0x7F;
    switch (type) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
        key_event(reinterpret_cast<xcb_key_press_event_t *>(event), type == XCB_KEY_PRESS);
        break;
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
        auto *e = reinterpret_cast<xcb_button_press_event_t *>(event);
        button_event(e->event, WIN_DISPLAY_BUTTON, e->detail, type == XCB_BUTTON_PRESS, e->event_x, e->event_y,
                     e->root_x, e->root_y, e->time);
        break;
    }
    case XCB_MOTION_NOTIFY: {
        auto *e = reinterpret_cast<xcb_motion_notify_event_t *>(event);
        button_event(e->event, WIN_DISPLAY_MOTION, 0, 0, e->event_x, e->event_y, e->root_x, e->root_y, e->time);
        break;
    }
    case XCB_EXPOSE:
        expose(reinterpret_cast<xcb_expose_event_t *>(event));
        break;
    case XCB_MAP_NOTIFY: {
        auto *e = reinterpret_cast<xcb_map_notify_event_t *>(event);
        if (x_window *w = find(e->window)) {
            w->mapped = true;
            if (std::exchange(w->focus_when_mapped, false))
                xcb_set_input_focus(g.connection, XCB_INPUT_FOCUS_POINTER_ROOT, w->id, XCB_CURRENT_TIME);
            if (g.grab_when_mapped == w->id) {
                g.grab_when_mapped = XCB_NONE;
                grab_pointer(w->id);
            }
        }
        break;
    }
    case XCB_UNMAP_NOTIFY:
        if (x_window *w = find(reinterpret_cast<xcb_unmap_notify_event_t *>(event)->window))
            w->mapped = false;
        break;
    case XCB_CONFIGURE_NOTIFY: {
        auto *e = reinterpret_cast<xcb_configure_notify_event_t *>(event);
        x_window *w = find(e->window);
        if (!w)
            break;
        // The event of the program's own restack tells nothing new, and by the time it is read
        // the program may have resized the window: taken as the screen's size, the old one would
        // be held to the window's limits and sent back, undoing the resize. A window manager's
        // own (sent) events are always taken.
        if (w->restacked_at && !(e->response_type & 0x80)) {
            const int16_t since = int16_t(uint16_t(e->sequence - *w->restacked_at));
            if (since >= 0)
                w->restacked_at.reset();  // a restack that moved nothing makes no event
            if (since == 0)
                break;
        }
        // A window manager's frame makes the event's place relative to the frame, unless it
        // sent the event itself: only then, or with no frame, is the place the screen's.
        win_display_event out{};
        out.kind = WIN_DISPLAY_CONFIGURE;
        out.window = w->window;
        out.x = w->x;
        out.y = w->y;
        if ((e->response_type & 0x80) || !w->framed) {
            out.x = e->x;
            out.y = e->y;
        }
        out.width = e->width;
        out.height = std::max(0, e->height - w->strip);
        w->x = out.x;
        w->y = out.y;
        w->width = out.width;
        w->height = out.height;
        g.ready.push_back(out);
        break;
    }
    case XCB_REPARENT_NOTIFY: {
        auto *e = reinterpret_cast<xcb_reparent_notify_event_t *>(event);
        if (x_window *w = find(e->window))
            w->framed = e->parent != g.screen->root;
        break;
    }
    case XCB_CLIENT_MESSAGE: {
        auto *e = reinterpret_cast<xcb_client_message_event_t *>(event);
        x_window *w = find(e->window);
        if (w && e->type == g.wm_protocols && e->format == 32 && e->data.data32[0] == g.wm_delete) {
            win_display_event out{};
            out.kind = WIN_DISPLAY_CLOSE;
            out.window = w->window;
            g.ready.push_back(out);
        } else if (w && e->type == g.wm_protocols && e->format == 32 && e->data.data32[0] == g.net_wm_ping) {
            g.pings.push_back(*e);
        }
        break;
    }
    case XCB_FOCUS_IN: {
        auto *e = reinterpret_cast<xcb_focus_in_event_t *>(event);
        x_window *w = find(e->event);
        if (w && e->mode == XCB_NOTIFY_MODE_NORMAL) {
            win_display_event out{};
            out.kind = WIN_DISPLAY_FOCUS;
            out.window = w->window;
            g.ready.push_back(out);
        }
        break;
    }
    case XCB_SELECTION_REQUEST:
        serve_request(reinterpret_cast<xcb_selection_request_event_t *>(event));
        xcb_flush(g.connection);
        break;
    case XCB_SELECTION_CLEAR:
        if (reinterpret_cast<xcb_selection_clear_event_t *>(event)->selection == g.clipboard) {
            g.owning = false;
            g.offered.clear();
        }
        break;
    case XCB_PROPERTY_NOTIFY: {
        auto *e = reinterpret_cast<xcb_property_notify_event_t *>(event);
        if (x_window *w = e->atom == g.net_wm_state ? find(e->window) : nullptr) {
            window_state_changed(w);
            break;
        }
        continue_transfer(e);
        xcb_flush(g.connection);
        break;
    }
    case XCB_MAPPING_NOTIFY:
        // The keyboard extension tells of the same change itself (its map notify), once.
        break;
    default:
        if (g.xkb_event && type == g.xkb_event) {
            const uint8_t xkb_type = reinterpret_cast<const uint8_t *>(event)[1];
            if (xkb_type == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkb_type == XCB_XKB_MAP_NOTIFY) {
                load_keymap();
            } else if (xkb_type == XCB_XKB_STATE_NOTIFY && g.keys) {
                auto *s = reinterpret_cast<xcb_xkb_state_notify_event_t *>(event);
                xkb_state_update_mask(g.keys, s->baseMods, s->latchedMods, s->lockedMods, xkb_layout_index_t(s->baseGroup),
                                      xkb_layout_index_t(s->latchedGroup), s->lockedGroup);
            }
        }
        break;
    }
}

int display_next_event(win_display_event *event)
{
    std::lock_guard<std::mutex> hold(g_lock);
    while (g.ready.empty()) {
        if (g.lost)
            return 0;
        if (xcb_connection_has_error(g.connection)) {
            g.lost = true;
            win_display_event out{};
            out.kind = WIN_DISPLAY_LOST;
            g.ready.push_back(out);
            break;
        }
        xcb_generic_event_t *next = xcb_poll_for_event(g.connection);
        if (!next) {
            // what reading the events asked of the server (a focus, an answer) goes now
            xcb_flush(g.connection);
            return 0;
        }
        if (next->response_type != 0)
            read_event(next);
        std::free(next);
    }
    *event = g.ready.front();
    g.ready.pop_front();
    return 1;
}

// Events the connection already read off the socket while it waited for a reply (a put's
// sync, a clipboard answer) lie in its own queue, where a poll of the socket never sees them:
// they are taken in here before the loop sleeps. 1 when one of them is for the loop.
int display_queued(void)
{
    std::lock_guard<std::mutex> hold(g_lock);
    while (xcb_generic_event_t *next = xcb_poll_for_queued_event(g.connection)) {
        if (next->response_type != 0)
            read_event(next);
        std::free(next);
    }
    return !g.ready.empty();
}

// The pings are answered as the window-manager convention asks: sent back to the root window.
void display_answer_pings(void)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (g.pings.empty())
        return;
    for (xcb_client_message_event_t answer : g.pings) {
        answer.window = g.screen->root;
        xcb_send_event(g.connection, 0, g.screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&answer));
    }
    g.pings.clear();
    xcb_flush(g.connection);
}

void display_focus(void *handle)
{
    std::lock_guard<std::mutex> hold(g_lock);
    x_window *w = handle_of(handle);
    if (!w)
        return;
    if (w->mapped)
        xcb_set_input_focus(g.connection, XCB_INPUT_FOCUS_POINTER_ROOT, w->id, XCB_CURRENT_TIME);
    else
        w->focus_when_mapped = true;
    xcb_flush(g.connection);
}

void display_restack(void *handle, int bottom)
{
    std::lock_guard<std::mutex> hold(g_lock);
    x_window *w = handle_of(handle);
    if (!w)
        return;
    const uint32_t mode = bottom ? XCB_STACK_MODE_BELOW : XCB_STACK_MODE_ABOVE;
    w->restacked_at = uint16_t(xcb_configure_window(g.connection, w->id, XCB_CONFIG_WINDOW_STACK_MODE, &mode).sequence);
    xcb_flush(g.connection);
}

void grab_pointer(xcb_window_t id)
{
    const uint16_t events = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
    std::free(xcb_grab_pointer_reply(g.connection,
                                     xcb_grab_pointer(g.connection, 0, id, events, XCB_GRAB_MODE_ASYNC,
                                                      XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                                     nullptr));
}

void display_grab(void *handle, int grab)
{
    std::lock_guard<std::mutex> hold(g_lock);
    x_window *w = handle_of(handle);
    if (grab && w && w->mapped) {
        grab_pointer(w->id);
    } else if (grab && w) {
        g.grab_when_mapped = w->id;
    } else if (!grab) {
        g.grab_when_mapped = XCB_NONE;
        xcb_ungrab_pointer(g.connection, XCB_CURRENT_TIME);
    }
    xcb_flush(g.connection);
}

void display_set_cursor(int which)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (which < 1 || which > 4 || (which == g.cursor && !g.picture))
        return;
    g.picture = 0;
    // The glyphs of the server's cursor font: arrow, text bar, cross, watch.
    static const uint16_t glyphs[5] = {0, 68, 152, 34, 150};
    if (!g.cursors[which]) {
        if (!g.cursor_font) {
            g.cursor_font = xcb_generate_id(g.connection);
            xcb_open_font(g.connection, g.cursor_font, 6, "cursor");
        }
        g.cursors[which] = xcb_generate_id(g.connection);
        xcb_create_glyph_cursor(g.connection, g.cursors[which], g.cursor_font, g.cursor_font, glyphs[which],
                                uint16_t(glyphs[which] + 1), 0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF);
    }
    g.cursor = which;
    for (auto &w : g.windows)
        xcb_change_window_attributes(g.connection, w->id, XCB_CW_CURSOR, &g.cursors[which]);
    xcb_flush(g.connection);
}

// A one-bit pixmap of the cursor's size from rows of `bit(x, y)`, in the server's bitmap order.
xcb_pixmap_t cursor_plane(int width, int height, const std::function<bool(int, int)> &bit)
{
    const xcb_setup_t *setup = xcb_get_setup(g.connection);
    const int pad = std::max<int>(setup->bitmap_format_scanline_pad, 8);
    const size_t stride = size_t((width + pad - 1) / pad * pad / 8);
    const bool lsb = setup->bitmap_format_bit_order == XCB_IMAGE_ORDER_LSB_FIRST;
    std::vector<uint8_t> rows(stride * size_t(height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (bit(x, y))
                rows[size_t(y) * stride + size_t(x / 8)] |= uint8_t(lsb ? 1 << (x % 8) : 0x80 >> (x % 8));
    xcb_pixmap_t pixmap = xcb_generate_id(g.connection);
    xcb_create_pixmap(g.connection, 1, pixmap, g.screen->root, uint16_t(width), uint16_t(height));
    xcb_gcontext_t gc = xcb_generate_id(g.connection);
    // a bitmap's set bits take the foreground, which a fresh context has as 0
    const uint32_t ones[] = {1, 0};
    xcb_create_gc(g.connection, gc, pixmap, XCB_GC_FOREGROUND | XCB_GC_BACKGROUND, ones);
    xcb_put_image(g.connection, XCB_IMAGE_FORMAT_XY_BITMAP, pixmap, gc, uint16_t(width), uint16_t(height), 0, 0, 0, 1,
                  uint32_t(rows.size()), rows.data());
    xcb_free_gc(g.connection, gc);
    return pixmap;
}

void display_set_cursor_image(const void *key, int changed, int width, int height, int hot_x, int hot_y,
                              const uint8_t *and_plane, const uint8_t *xor_plane)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (!key || width < 1 || height < 1)
        return;
    auto found = g.pictures.find(key);
    if (found != g.pictures.end() && changed) {
        xcb_free_cursor(g.connection, found->second);
        g.pictures.erase(found);
        found = g.pictures.end();
    }
    if (found == g.pictures.end()) {
        const size_t stride = size_t(width + 15) / 16 * 2;
        auto plane_bit = [stride](const uint8_t *plane, int x, int y) {
            return (plane[size_t(y) * stride + size_t(x / 8)] & (0x80 >> (x % 8))) != 0;
        };
        // Shown where the AND plane keeps the screen out or the XOR plane inverts it; white
        // where only the XOR plane is set.
        xcb_pixmap_t source = cursor_plane(width, height, [&](int x, int y) {
            return plane_bit(xor_plane, x, y) && !plane_bit(and_plane, x, y);
        });
        xcb_pixmap_t mask = cursor_plane(width, height, [&](int x, int y) {
            return !plane_bit(and_plane, x, y) || plane_bit(xor_plane, x, y);
        });
        xcb_cursor_t cursor = xcb_generate_id(g.connection);
        xcb_create_cursor(g.connection, cursor, source, mask, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0, uint16_t(hot_x),
                          uint16_t(hot_y));
        xcb_free_pixmap(g.connection, source);
        xcb_free_pixmap(g.connection, mask);
        found = g.pictures.emplace(key, cursor).first;
    } else if (g.picture == found->second) {
        return;
    }
    g.picture = found->second;
    for (auto &w : g.windows)
        xcb_change_window_attributes(g.connection, w->id, XCB_CW_CURSOR, &g.picture);
    xcb_flush(g.connection);
}

int display_read_screen(int x, int y, int width, int height, uint32_t *pixels)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > g.screen->width_in_pixels ||
        y + height > g.screen->height_in_pixels)
        return 0;
    // What was uncovered (a window just hidden) is repainted from the windows' kept pictures
    // before the screen is read, so the reading shows what a person sees once it settles.
    std::free(xcb_get_input_focus_reply(g.connection, xcb_get_input_focus(g.connection), nullptr));
    while (xcb_generic_event_t *next = xcb_poll_for_event(g.connection)) {
        if (next->response_type != 0)
            read_event(next);
        std::free(next);
    }
    std::free(xcb_get_input_focus_reply(g.connection, xcb_get_input_focus(g.connection), nullptr));
    // In bands, so that no reply passes the server's request size.
    const int band = std::max(1, int(std::min<size_t>(size_t(1) << 20, size_t(g.max_request_bytes ? g.max_request_bytes : 1 << 18)) /
                                     (size_t(width) * 4)));
    for (int top = 0; top < height; top += band) {
        const int rows = std::min(band, height - top);
        xcb_get_image_reply_t *reply = xcb_get_image_reply(
            g.connection,
            xcb_get_image(g.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, g.screen->root, int16_t(x), int16_t(y + top),
                          uint16_t(width), uint16_t(rows), ~0u),
            nullptr);
        if (!reply)
            return 0;
        const uint8_t *data = xcb_get_image_data(reply);
        const int length = xcb_get_image_data_length(reply);
        const int bpp = g.bits_per_pixel / 8;
        const xcb_setup_t *setup = xcb_get_setup(g.connection);
        int pad = 32;
        for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
            if (f.data->depth == reply->depth)
                pad = f.data->scanline_pad;
        const size_t stride = (size_t(width) * size_t(g.bits_per_pixel) + size_t(pad) - 1) / size_t(pad) * size_t(pad) / 8;
        if (size_t(length) < stride * size_t(rows)) {
            std::free(reply);
            return 0;
        }
        auto channel = [](uint32_t value, uint32_t mask) {
            const int bits = mask_bits(mask);
            uint32_t v = (value & mask) >> mask_shift(mask);
            if (bits >= 8)
                return v >> (bits - 8);
            const uint32_t most = (1u << bits) - 1;
            return most ? (v * 255 + most / 2) / most : 0;
        };
        for (int row = 0; row < rows; ++row) {
            const uint8_t *in = data + size_t(row) * stride;
            uint32_t *out = pixels + size_t(top + row) * size_t(width);
            for (int i = 0; i < width; ++i) {
                uint32_t value = 0;
                if (bpp == 4)
                    std::memcpy(&value, in + 4 * i, 4);
                else {
                    uint16_t v16;
                    std::memcpy(&v16, in + 2 * i, 2);
                    value = v16;
                }
                out[i] = channel(value, g.red_mask) << 16 | channel(value, g.green_mask) << 8 |
                         channel(value, g.blue_mask);
            }
        }
        std::free(reply);
    }
    return 1;
}

void display_screen(int *width, int *height, int *depth, int *dpi)
{
    std::lock_guard<std::mutex> hold(g_lock);
    *width = g.screen->width_in_pixels;
    *height = g.screen->height_in_pixels;
    *depth = g.screen->root_depth;
    // Rounded: the server keeps the width in whole millimetres, so truncation would turn 120 into 119.
    const int mm = g.screen->width_in_millimeters;
    *dpi = mm ? int((g.screen->width_in_pixels * 254 + mm * 5) / (mm * 10)) : 96;
}

void display_sync(void)
{
    std::lock_guard<std::mutex> hold(g_lock);
    // One round trip answers for every put made before it.
    for (auto &w : g.windows)
        if (w->pending) {
            xcb_discard_reply(g.connection, w->pending_cookie.sequence);
            w->pending = false;
        }
    std::free(xcb_get_input_focus_reply(g.connection, xcb_get_input_focus(g.connection), nullptr));
}

uint8_t *display_alloc_pixels(size_t size)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g.shm || !native_layout() || !size || g.lost)
        return nullptr;
    xcb_shm_seg_t segment = 0;
    uint8_t *data = attach_segment(size, &segment);
    if (data)
        g.shared.push_back({data, size, segment});
    return data;
}

void display_free_pixels(uint8_t *data)
{
    std::lock_guard<std::mutex> hold(g_lock);
    auto block = std::find_if(g.shared.begin(), g.shared.end(), [data](const shared_block &b) { return b.data == data; });
    if (block == g.shared.end())
        return;
    for (auto &w : g.windows) {
        // the server may still be reading it, and exposes no longer come from it
        wait_pending(w.get());
        if (w->direct >= block->data && w->direct < block->data + block->size)
            w->direct = nullptr;
    }
    xcb_shm_detach(g.connection, block->segment);
    xcb_flush(g.connection);
    shmdt(block->data);
    g.shared.erase(block);
}

void display_size_limits(void *handle, int min_width, int min_height, int max_width, int max_height)
{
    std::lock_guard<std::mutex> hold(g_lock);
    x_window *w = handle_of(handle);
    if (!w)
        return;
    const int limits[4] = {std::max(1, min_width), std::max(1, min_height), std::max(1, max_width), std::max(1, max_height)};
    if (limits[0] == w->min_width && limits[1] == w->min_height && limits[2] == w->max_width && limits[3] == w->max_height)
        return;
    w->min_width = limits[0];
    w->min_height = limits[1];
    w->max_width = std::max(limits[0], limits[2]);
    w->max_height = std::max(limits[1], limits[3]);
    set_size_hints(w);
    xcb_flush(g.connection);
}

const win_display g_display = {
    display_fd, display_create, display_destroy, display_show, display_move, display_set_title, display_present,
    display_next_event, display_focus, display_grab, display_set_cursor, display_screen, display_sync,
    display_own_clipboard, display_owns_clipboard, display_fetch_clipboard, display_alloc_pixels, display_free_pixels,
    display_size_limits, display_set_cursor_image, display_read_screen, display_queued, display_answer_pings,
    display_restack,
};

bool find_visual()
{
    xcb_depth_iterator_t depths = xcb_screen_allowed_depths_iterator(g.screen);
    for (; depths.rem; xcb_depth_next(&depths)) {
        xcb_visualtype_iterator_t visuals = xcb_depth_visuals_iterator(depths.data);
        for (; visuals.rem; xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == g.screen->root_visual) {
                if (visuals.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR &&
                    visuals.data->_class != XCB_VISUAL_CLASS_DIRECT_COLOR)
                    return false;
                g.red_mask = visuals.data->red_mask;
                g.green_mask = visuals.data->green_mask;
                g.blue_mask = visuals.data->blue_mask;
                return true;
            }
        }
    }
    return false;
}

}  // namespace

extern "C" const win_display *win_x11_open(char *error, size_t size)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (g.connection)
        return &g_display;
    int screen_number = 0;
    const char *name = std::getenv("DISPLAY");
    xcb_connection_t *connection = xcb_connect(nullptr, &screen_number);
    // A server starts over when its last client leaves and refuses connections meanwhile; a
    // program started in that moment tries again for a little while before it gives up.
    for (int tries = 0; tries < 30 && xcb_connection_has_error(connection); ++tries) {
        xcb_disconnect(connection);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        connection = xcb_connect(nullptr, &screen_number);
    }
    if (xcb_connection_has_error(connection)) {
        std::snprintf(error, size, "cannot open the X display \"%s\"", name ? name : "");
        xcb_disconnect(connection);
        return nullptr;
    }
    g.connection = connection;
    const xcb_setup_t *setup = xcb_get_setup(connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screen_number && screens.rem; ++i)
        xcb_screen_next(&screens);
    g.screen = screens.data;
    auto fail = [&](const char *why) -> const win_display * {
        std::snprintf(error, size, "the X display \"%s\" %s", name ? name : "", why);
        xcb_disconnect(connection);
        g = state{};
        return nullptr;
    };
    if (!g.screen || !find_visual())
        return fail("has no true-colour screen");
    for (xcb_format_iterator_t formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats))
        if (formats.data->depth == g.screen->root_depth)
            g.bits_per_pixel = formats.data->bits_per_pixel;
    if (g.bits_per_pixel != 16 && g.bits_per_pixel != 32)
        return fail("has pixels of a size this display does not draw");
    if (!setup_keyboard())
        return fail("has no keyboard extension");
    g.max_request_bytes = xcb_get_maximum_request_length(connection) * 4;
    const xcb_query_extension_reply_t *shm = xcb_get_extension_data(connection, &xcb_shm_id);
    if (shm && shm->present) {
        xcb_shm_query_version_reply_t *version =
            xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr);
        g.shm = version != nullptr;
        std::free(version);
    }
    g.wm_protocols = intern("WM_PROTOCOLS");
    g.wm_delete = intern("WM_DELETE_WINDOW");
    g.net_wm_ping = intern("_NET_WM_PING");
    g.net_wm_name = intern("_NET_WM_NAME");
    g.net_wm_state = intern("_NET_WM_STATE");
    g.state_maximized_vert = intern("_NET_WM_STATE_MAXIMIZED_VERT");
    g.state_maximized_horz = intern("_NET_WM_STATE_MAXIMIZED_HORZ");
    g.state_hidden = intern("_NET_WM_STATE_HIDDEN");
    g.utf8_string = intern("UTF8_STRING");
    g.clipboard = intern("CLIPBOARD");
    g.targets = intern("TARGETS");
    g.timestamp = intern("TIMESTAMP");
    g.incr = intern("INCR");
    g.property = intern("WIN_SELECTION");
    g.utility = xcb_generate_id(connection);
    const uint32_t utility_values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, g.utility, g.screen->root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                      utility_values);
    g.gc = xcb_generate_id(connection);
    const uint32_t no_exposures = 0;
    xcb_create_gc(connection, g.gc, g.screen->root, XCB_GC_GRAPHICS_EXPOSURES, &no_exposures);
    xcb_flush(connection);
    return &g_display;
}
