// The test display between cases and between programs: a program connecting the moment the last
// one left is let in (the server does not start anew, refusing it meanwhile), and each case still
// starts with no key or button held, the lock modifiers, pointer, key map, focus and root window
// as the server started. The cases of
// DisplayBetweenCases run in their order: the second changes what the third must find put back.
#include <gtest/gtest.h>
#include <xcb/xcb.h>
// The keyboard extension's header names a member `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "run_command.h"
#include "xvfb_server.h"

namespace {

// A Latin-1 character's keysym equals its code, so é is 0xE9. The cases use it as a mark: absent
// from the key map, put there, then absent again.
const xcb_keysym_t e_acute = 0xE9;

// With `only_if_exists` the server answers None for a name it does not know instead of making it,
// so a test can ask whether a name survived without creating it by asking. A failed request gives
// None too.
xcb_atom_t atom(xcb_connection_t *connection, const char *name, bool only_if_exists)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, only_if_exists, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

xcb_window_t root_of(xcb_connection_t *connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// The map comes back flat, `per` symbols to a key, starting at the lowest keycode: with a lowest
// keycode of 8 and `per` 7, keycode 10 has indices 14 to 20. A failed request leaves the list
// empty and `per` 0.
std::vector<xcb_keysym_t> key_map(xcb_connection_t *connection, int &per)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    // The range is inclusive, hence the + 1: keycodes 8 to 255 are 248 keys, which still fits the
    // request's one-byte count.
    xcb_get_keyboard_mapping_reply_t *map = xcb_get_keyboard_mapping_reply(
        connection,
        xcb_get_keyboard_mapping(connection, setup->min_keycode, uint8_t(setup->max_keycode - setup->min_keycode + 1)),
        nullptr);
    std::vector<xcb_keysym_t> keys;
    per = 0;
    if (map) {
        per = map->keysyms_per_keycode;
        keys.assign(xcb_get_keyboard_mapping_keysyms(map),
                    xcb_get_keyboard_mapping_keysyms(map) + xcb_get_keyboard_mapping_keysyms_length(map));
    }
    std::free(map);
    return keys;
}

// The keys held down (their count), the pointer's buttons held and the locked modifiers.
struct held_input {
    // The fields start at values the cases' checks refuse, so a query that got no answer is not
    // taken for a display with nothing held.
    int keys = -1;
    uint16_t buttons = 0xFFFF;
    uint8_t locked = 0xFF;
};

// Three separate queries, each filling its own field only when its answer came.
held_input held(xcb_connection_t *connection)
{
    held_input out;
    if (xcb_query_keymap_reply_t *map = xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr)) {
        out.keys = 0;
        // The key map of held keys is a bit vector with one bit to a keycode, so the set bits add
        // up to the number of keys down.
        for (uint8_t byte : map->keys)
            out.keys += __builtin_popcount(byte);
        std::free(map);
    }
    if (xcb_query_pointer_reply_t *pointer =
            xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root_of(connection)), nullptr)) {
        // The same mask carries the modifiers, such as a held Shift, which must not count as
        // buttons.
        out.buttons = pointer->mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 |
                                       XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5);
        std::free(pointer);
    }
    // The server refuses other keyboard extension requests from a connection that has not asked
    // for the extension first.
    xcb_xkb_use_extension_reply_t *use =
        xcb_xkb_use_extension_reply(connection, xcb_xkb_use_extension(connection, 1, 0), nullptr);
    if (use && use->supported)
        if (xcb_xkb_get_state_reply_t *state =
                xcb_xkb_get_state_reply(connection, xcb_xkb_get_state(connection, XCB_XKB_ID_USE_CORE_KBD), nullptr)) {
            // Locked modifiers are told apart from held ones here: a Shift key held down does not
            // show in this field.
            out.locked = state->lockedMods;
            std::free(state);
        }
    std::free(use);
    return out;
}

bool root_has(xcb_connection_t *connection, xcb_atom_t property)
{
    xcb_list_properties_reply_t *reply =
        xcb_list_properties_reply(connection, xcb_list_properties(connection, root_of(connection)), nullptr);
    if (!reply)
        return false;
    const xcb_atom_t *atoms = xcb_list_properties_atoms(reply);
    // The answer is worked out before the reply is freed, since `atoms` points into it.
    const bool has = std::find(atoms, atoms + xcb_list_properties_atoms_length(reply), property) !=
                     atoms + xcb_list_properties_atoms_length(reply);
    std::free(reply);
    return has;
}

// Every program that comes after another has left finds the server there, and what the one
// before made there is still known: the server did not start anew in between.
TEST(DisplayBetweenCases, AProgramConnectingTheMomentTheLastOneLeftIsLetIn)
{
    ASSERT_EQ(test_display().error, "");
    for (int i = 0; i < 200; ++i) {
        // A name of its own for each round, so that finding it cannot be owed to an earlier round.
        const std::string name = "QUENDAL_LEFT_BY_" + std::to_string(i);
        // With no display named, the connection goes to the one in the DISPLAY environment
        // variable.
        xcb_connection_t *first = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(first), 0) << i;
        ASSERT_NE(atom(first, name.c_str(), false), xcb_atom_t(XCB_ATOM_NONE));
        xcb_disconnect(first);
        // There must be no pause or other request between the two programs: the moment with no
        // client connected is what is being tried.
        xcb_connection_t *next = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(next), 0) << "refused after " << i << " programs";
        // An interned name lasts as long as the server's run, so one still known shows that the
        // same run goes on. Asking with `true` matters, as `false` would create the name and pass
        // regardless.
        EXPECT_NE(atom(next, name.c_str(), true), xcb_atom_t(XCB_ATOM_NONE)) << "the server started anew after " << i;
        xcb_disconnect(next);
    }
    int status = -1;
    run_command("xdotool getmouselocation", &status);
    EXPECT_EQ(status, 0) << "xdotool run the moment the last program left";
}

TEST(DisplayBetweenCases, ACaseLeavesThePointerKeysFocusAndRootChanged)
{
    ASSERT_EQ(test_display().error, "");
    int status = -1;
    run_command("xdotool mousemove --sync 10 20", &status);
    ASSERT_EQ(status, 0);
    // The first two lines are X= and Y=; `tr` turns both line ends into spaces, which is why the
    // expected text ends in one.
    EXPECT_EQ(run_command("xdotool getmouselocation --shell | head -2 | tr '\\n' ' '"), "X=10 Y=20 ");
    // A case that ends in the middle of a person's chord: Shift and the first button held, both
    // locks on.
    run_command("xdotool key Caps_Lock key Num_Lock keydown shift mousedown 1", &status);
    ASSERT_EQ(status, 0);
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    const held_input left_held = held(connection);
    // Caps Lock and Num Lock were pressed and released by `key`, so Shift, left down by `keydown`,
    // is the one key counted.
    EXPECT_EQ(left_held.keys, 1);
    EXPECT_EQ(left_held.buttons, XCB_BUTTON_MASK_1);
    // Lock is bit 0x02 and the second modifier 0x10, so both locks on read as 0x12: this check
    // sees the 0x02 and the next one the remaining 0x10.
    EXPECT_EQ(left_held.locked & XCB_MOD_MASK_LOCK, XCB_MOD_MASK_LOCK);
    EXPECT_EQ(left_held.locked & ~XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2) << "Num Lock locks the second modifier";
    int per = 0;
    std::vector<xcb_keysym_t> keys = key_map(connection, per);
    ASSERT_GT(per, 0);
    ASSERT_EQ(std::find(keys.begin(), keys.end(), e_acute), keys.end());
    // The highest key without a symbol gets é.
    size_t key = keys.size() / size_t(per);
    // `key` is one past the row looked at, so the loop stops with row `key - 1` free, or at 0 when
    // every key has a symbol. With 248 rows and the last one free it stops at once at 248, and a
    // lowest keycode of 8 makes that keycode 255.
    while (key > 0 && std::any_of(keys.begin() + long((key - 1) * size_t(per)), keys.begin() + long(key * size_t(per)),
                                  [](xcb_keysym_t s) { return s != 0; }))
        --key;
    ASSERT_GT(key, 0u);
    std::vector<xcb_keysym_t> syms(size_t(per), 0);
    syms[0] = e_acute;
    const xcb_keycode_t code = xcb_keycode_t(xcb_get_setup(connection)->min_keycode + key - 1);
    // The checked form waits for the server's verdict, so the change is in force before the map is
    // read again below.
    EXPECT_EQ(xcb_request_check(connection,
                                xcb_change_keyboard_mapping_checked(connection, 1, code, uint8_t(per), syms.data())),
              nullptr);
    const xcb_atom_t left = atom(connection, "QUENDAL_LEFT_ON_THE_ROOT", false);
    EXPECT_EQ(xcb_request_check(connection, xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE,
                                                                        root_of(connection), left, XCB_ATOM_STRING, 8,
                                                                        4, "left")),
              nullptr);
    // Focus None differs from the pointer-root focus the next case expects, so the change is one
    // that has to be undone.
    EXPECT_EQ(xcb_request_check(connection, xcb_set_input_focus_checked(connection, XCB_INPUT_FOCUS_NONE,
                                                                        XCB_NONE, XCB_CURRENT_TIME)),
              nullptr);
    // Read back to prove that the changes took; otherwise the next case could pass with nothing to
    // put back.
    keys = key_map(connection, per);
    EXPECT_NE(std::find(keys.begin(), keys.end(), e_acute), keys.end());
    EXPECT_TRUE(root_has(connection, left));
    xcb_disconnect(connection);
}

TEST(DisplayBetweenCases, TheNextCaseFindsTheDisplayAsTheServerStarted)
{
    ASSERT_EQ(test_display().error, "");
    EXPECT_EQ(run_command("xdotool getmouselocation --shell | head -2 | tr '\\n' ' '"), "X=640 Y=512 ");
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    int per = 0;
    const std::vector<xcb_keysym_t> keys = key_map(connection, per);
    EXPECT_EQ(std::find(keys.begin(), keys.end(), e_acute), keys.end());
    const xcb_atom_t left = atom(connection, "QUENDAL_LEFT_ON_THE_ROOT", true);
    // Either outcome will do: the name is unknown to the server, or it is known but no longer on
    // the root window.
    EXPECT_FALSE(left != XCB_ATOM_NONE && root_has(connection, left));
    // Putting the root back must not go as far as stripping what the server itself set there.
    EXPECT_TRUE(root_has(connection, atom(connection, "_XKB_RULES_NAMES", true))) << "the server's own property";
    xcb_get_input_focus_reply_t *focus =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->focus, xcb_window_t(XCB_INPUT_FOCUS_POINTER_ROOT));
    std::free(focus);
    const held_input now = held(connection);
    EXPECT_EQ(now.keys, 0) << "no key held down";
    EXPECT_EQ(now.buttons, 0) << "no button held down";
    EXPECT_EQ(now.locked, 0) << "neither Caps Lock nor Num Lock on";
    xcb_disconnect(connection);
}

}  // namespace
