// The test display between cases and between programs: a program connecting the moment the last
// one left is let in (the server does not start anew, refusing it meanwhile), and each case still
// starts with the pointer, key map, focus and root window as the server started. The cases of
// DisplayBetweenCases run in their order: the second changes what the third must find put back.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "run_command.h"
#include "xvfb_server.h"

namespace {

const xcb_keysym_t e_acute = 0xE9;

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

std::vector<xcb_keysym_t> key_map(xcb_connection_t *connection, int &per)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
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

bool root_has(xcb_connection_t *connection, xcb_atom_t property)
{
    xcb_list_properties_reply_t *reply =
        xcb_list_properties_reply(connection, xcb_list_properties(connection, root_of(connection)), nullptr);
    if (!reply)
        return false;
    const xcb_atom_t *atoms = xcb_list_properties_atoms(reply);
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
        const std::string name = "QUENDAL_LEFT_BY_" + std::to_string(i);
        xcb_connection_t *first = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(first), 0) << i;
        ASSERT_NE(atom(first, name.c_str(), false), xcb_atom_t(XCB_ATOM_NONE));
        xcb_disconnect(first);
        xcb_connection_t *next = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(next), 0) << "refused after " << i << " programs";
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
    EXPECT_EQ(run_command("xdotool getmouselocation --shell | head -2 | tr '\\n' ' '"), "X=10 Y=20 ");
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    int per = 0;
    std::vector<xcb_keysym_t> keys = key_map(connection, per);
    ASSERT_GT(per, 0);
    ASSERT_EQ(std::find(keys.begin(), keys.end(), e_acute), keys.end());
    // The highest key without a symbol gets é.
    size_t key = keys.size() / size_t(per);
    while (key > 0 && std::any_of(keys.begin() + long((key - 1) * size_t(per)), keys.begin() + long(key * size_t(per)),
                                  [](xcb_keysym_t s) { return s != 0; }))
        --key;
    ASSERT_GT(key, 0u);
    std::vector<xcb_keysym_t> syms(size_t(per), 0);
    syms[0] = e_acute;
    const xcb_keycode_t code = xcb_keycode_t(xcb_get_setup(connection)->min_keycode + key - 1);
    EXPECT_EQ(xcb_request_check(connection,
                                xcb_change_keyboard_mapping_checked(connection, 1, code, uint8_t(per), syms.data())),
              nullptr);
    const xcb_atom_t left = atom(connection, "QUENDAL_LEFT_ON_THE_ROOT", false);
    EXPECT_EQ(xcb_request_check(connection, xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE,
                                                                        root_of(connection), left, XCB_ATOM_STRING, 8,
                                                                        4, "left")),
              nullptr);
    EXPECT_EQ(xcb_request_check(connection, xcb_set_input_focus_checked(connection, XCB_INPUT_FOCUS_NONE,
                                                                        XCB_NONE, XCB_CURRENT_TIME)),
              nullptr);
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
    EXPECT_FALSE(left != XCB_ATOM_NONE && root_has(connection, left));
    EXPECT_TRUE(root_has(connection, atom(connection, "_XKB_RULES_NAMES", true))) << "the server's own property";
    xcb_get_input_focus_reply_t *focus =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->focus, xcb_window_t(XCB_INPUT_FOCUS_POINTER_ROOT));
    std::free(focus);
    xcb_disconnect(connection);
}

}  // namespace
