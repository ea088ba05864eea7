// The test process's own X server, started at the first test that asks for the display. The
// server is started never to reset itself (xvfb_server.cpp): one that starts anew whenever its
// last client leaves, as between two cases or between two programs of one case, refuses
// connections meanwhile, so that a program, a key map change or an xdotool call made then fails
// at once on a loaded machine. What that reset used to put back for the next case is put back
// here as each case starts instead: no key or button held down (a case that ended between an
// xdotool keydown and its keyup leaves it held, and the next case's typing comes out shifted), the
// lock modifiers and the pointer in the middle of the screen, the key map and the keyboard focus
// as the server started with them, and the root window's properties.
#include "xvfb_server.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
// The keyboard extension's header names a member `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <optional>
#include <string>

namespace {

// The display as the server started, and the putting back of it.
struct fresh_state {
    bool known = false;
    xcb_keycode_t low = 0;
    int per = 0;
    std::vector<xcb_keysym_t> keys;         // per symbols of each keycode from low on
    std::vector<xcb_atom_t> root_properties;
    uint8_t locked_modifiers = 0, locked_group = 0;

    static std::vector<xcb_atom_t> properties_of(xcb_connection_t *connection, xcb_window_t root)
    {
        std::vector<xcb_atom_t> atoms;
        if (xcb_list_properties_reply_t *reply =
                xcb_list_properties_reply(connection, xcb_list_properties(connection, root), nullptr)) {
            atoms.assign(xcb_list_properties_atoms(reply),
                         xcb_list_properties_atoms(reply) + xcb_list_properties_atoms_length(reply));
            std::free(reply);
        }
        return atoms;
    }

    static bool key_map(xcb_connection_t *connection, int &per, std::vector<xcb_keysym_t> &keys)
    {
        const xcb_setup_t *setup = xcb_get_setup(connection);
        xcb_get_keyboard_mapping_reply_t *map = xcb_get_keyboard_mapping_reply(
            connection,
            xcb_get_keyboard_mapping(connection, setup->min_keycode, uint8_t(setup->max_keycode - setup->min_keycode + 1)),
            nullptr);
        if (!map)
            return false;
        per = map->keysyms_per_keycode;
        keys.assign(xcb_get_keyboard_mapping_keysyms(map),
                    xcb_get_keyboard_mapping_keysyms(map) + xcb_get_keyboard_mapping_keysyms_length(map));
        std::free(map);
        return per > 0;
    }

    // The keyboard extension answers a client only after it has said which version it speaks.
    static xcb_xkb_get_state_reply_t *keyboard_state(xcb_connection_t *connection)
    {
        xcb_xkb_use_extension_reply_t *use =
            xcb_xkb_use_extension_reply(connection, xcb_xkb_use_extension(connection, 1, 0), nullptr);
        const bool supported = use && use->supported;
        std::free(use);
        return supported ? xcb_xkb_get_state_reply(connection, xcb_xkb_get_state(connection, XCB_XKB_ID_USE_CORE_KBD),
                                                   nullptr)
                         : nullptr;
    }

    void learn(const std::string &display)
    {
        xcb_connection_t *connection = xcb_connect(display.c_str(), nullptr);
        if (!xcb_connection_has_error(connection)) {
            const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
            low = xcb_get_setup(connection)->min_keycode;
            root_properties = properties_of(connection, screen->root);
            xcb_xkb_get_state_reply_t *state = keyboard_state(connection);
            if (state) {
                locked_modifiers = state->lockedMods;
                locked_group = state->lockedGroup;
            }
            known = state && key_map(connection, per, keys);
            std::free(state);
        }
        xcb_disconnect(connection);
    }

    // Releases, as the input device would, every key and pointer button still down.
    static bool release_held(xcb_connection_t *connection, xcb_window_t root)
    {
        xcb_query_keymap_reply_t *keymap = xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
        xcb_query_pointer_reply_t *pointer =
            xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr);
        bool done = keymap && pointer;
        std::vector<xcb_void_cookie_t> sent;
        for (int code = 0; keymap && code < 256; ++code)
            if (keymap->keys[code / 8] & (1u << (code % 8)))
                sent.push_back(xcb_test_fake_input_checked(connection, XCB_KEY_RELEASE, uint8_t(code),
                                                           XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0));
        for (int button = 1; pointer && button <= 5; ++button)
            if (pointer->mask & (XCB_BUTTON_MASK_1 << (button - 1)))
                sent.push_back(xcb_test_fake_input_checked(connection, XCB_BUTTON_RELEASE, uint8_t(button),
                                                           XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0));
        for (xcb_void_cookie_t cookie : sent)
            if (xcb_generic_error_t *error = xcb_request_check(connection, cookie)) {
                done = false;
                std::free(error);
            }
        std::free(keymap);
        std::free(pointer);
        return done;
    }

    // False when the display could not be reached or refused a request.
    bool put_back(const std::string &display) const
    {
        if (!known)
            return false;
        xcb_connection_t *connection = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            return false;
        }
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        bool done = true;
        auto check = [&](xcb_void_cookie_t cookie) {
            if (xcb_generic_error_t *error = xcb_request_check(connection, cookie)) {
                done = false;
                std::free(error);
            }
        };
        // Released before the locks are set: a held lock key would otherwise toggle its lock
        // anew as it comes up. The latched modifiers go with them.
        done = release_held(connection, screen->root);
        xcb_xkb_get_state_reply_t *state = keyboard_state(connection);
        if (!state)
            done = false;
        else if (state->lockedMods != locked_modifiers || state->lockedGroup != locked_group || state->latchedMods ||
                 state->latchedGroup)
            check(xcb_xkb_latch_lock_state_checked(connection, XCB_XKB_ID_USE_CORE_KBD, 0xFF, locked_modifiers, 1,
                                                   locked_group, 0xFF, 1, 0));
        std::free(state);
        // Only the keys a case changed are written back: a key written through the core map is
        // given the keyboard extension's types anew, which the server's own keys need not get.
        int now_per = 0;
        std::vector<xcb_keysym_t> now;
        if (!key_map(connection, now_per, now))
            done = false;
        const size_t count = keys.size() / size_t(per);
        for (size_t key = 0; done && key < count && key * size_t(now_per) < now.size(); ++key) {
            const xcb_keysym_t *was = keys.data() + key * size_t(per), *is = now.data() + key * size_t(now_per);
            bool same = true;
            for (int i = 0; i < std::max(per, now_per); ++i)
                same = same && (i < per ? was[i] : 0) == (i < now_per ? is[i] : 0);
            if (!same)
                check(xcb_change_keyboard_mapping_checked(connection, 1, xcb_keycode_t(low + key), uint8_t(per), was));
        }
        for (xcb_atom_t property : properties_of(connection, screen->root))
            if (std::find(root_properties.begin(), root_properties.end(), property) == root_properties.end())
                check(xcb_delete_property_checked(connection, screen->root, property));
        check(xcb_set_input_focus_checked(connection, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT,
                                          XCB_CURRENT_TIME));
        check(xcb_warp_pointer_checked(connection, XCB_NONE, screen->root, 0, 0, 0, 0,
                                       int16_t(screen->width_in_pixels / 2), int16_t(screen->height_in_pixels / 2)));
        xcb_disconnect(connection);
        return done;
    }
};

struct server_holder {
    TestDisplay display;
    fresh_state fresh;
    bool started = false;
    ~server_holder() { stop_test_display(display); }
};

server_holder &holder()
{
    static server_holder held;
    return held;
}

// Each case after the first starts on the display as the server started.
class put_back_display : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override
    {
        EXPECT_TRUE(holder().fresh.put_back(holder().display.name))
            << "the test display could not be put back as it started";
    }
};

// DISPLAY and WIN_DISPLAY as a test (or a suite's set-up) found them before it asked for the
// display, put back when it ends: a later case that starts a program meant to run without a
// display must not find this one (a played run's alert would wait on it).
class environment_keeper : public ::testing::EmptyTestEventListener {
public:
    void remember()
    {
        kept &slot = ::testing::UnitTest::GetInstance()->current_test_info() ? test_ : suite_;
        if (slot.held)
            return;
        slot.held = true;
        slot.display = value("DISPLAY");
        slot.window_system = value("WIN_DISPLAY");
    }
    void OnTestEnd(const ::testing::TestInfo &) override { restore(test_); }
    void OnTestSuiteEnd(const ::testing::TestSuite &) override { restore(suite_); }

private:
    struct kept {
        bool held = false;
        std::optional<std::string> display, window_system;
    };
    static std::optional<std::string> value(const char *name)
    {
        const char *v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    }
    static void put(const char *name, const std::optional<std::string> &v)
    {
        if (v)
            setenv(name, v->c_str(), 1);
        else
            unsetenv(name);
    }
    static void restore(kept &slot)
    {
        if (!slot.held)
            return;
        put("DISPLAY", slot.display);
        put("WIN_DISPLAY", slot.window_system);
        slot = kept{};
    }
    kept test_, suite_;
};

}  // namespace

const TestDisplay &test_display(int depth)
{
    server_holder &h = holder();
    static environment_keeper *keeper = nullptr;
    if (!keeper) {
        keeper = new environment_keeper;
        ::testing::UnitTest::GetInstance()->listeners().Append(keeper);
    }
    if (!h.started) {
        h.started = true;
        h.display = start_test_display(depth);
        if (h.display.error.empty()) {
            h.fresh.learn(h.display.name);
            if (!h.fresh.known)
                h.display.error = "the test display refuses connections";
            else
                ::testing::UnitTest::GetInstance()->listeners().Append(new put_back_display);
        }
    }
    if (h.display.error.empty()) {
        keeper->remember();
        setenv("DISPLAY", h.display.name.c_str(), 1);
        setenv("WIN_DISPLAY", "x11", 1);
    }
    EXPECT_EQ(h.display.error, "");
    return h.display;
}
