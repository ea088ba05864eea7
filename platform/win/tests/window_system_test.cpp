// The window-system stand-in: window tree and classes, messages in order, cross-thread
// posting, timers on a stopped clock, focus and capture bookkeeping, synthetic input.
#include "win.h"
#include "win_dc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> g_log;

intptr_t logging_proc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t)
{
    const char *name = win_get_text(window);
    switch (message) {
    case WIN_CREATE: g_log.push_back(std::string("create ") + name); break;
    case WIN_DESTROY: g_log.push_back(std::string("destroy ") + name); break;
    case WIN_SETFOCUS: g_log.push_back(std::string("setfocus ") + name); break;
    case WIN_KILLFOCUS: g_log.push_back(std::string("killfocus ") + name); break;
    case WIN_USER: g_log.push_back("user " + std::to_string(wparam)); break;
    default: break;
    }
    return 0;
}

intptr_t refusing_proc(win_window *, uint32_t message, uintptr_t, intptr_t)
{
    return message == WIN_CREATE ? -1 : 0;
}

class WindowSystem : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_log.clear();
        win_register_class("test_logging", logging_proc);
        win_use_manual_clock();
        win_msg drain;
        while (win_peek(&drain, 0, 0, 1)) {
        }
    }
};

TEST_F(WindowSystem, DestroysChildrenFirstAndForgetsTheirHandles)
{
    win_window *top = win_create("test_logging", "top", 0, 0, 0, 100, 100, nullptr);
    win_window *child = win_create("test_logging", "child", WIN_STYLE_CHILD, 0, 0, 10, 10, top);
    ASSERT_TRUE(top && child);
    EXPECT_EQ(win_parent(child), top);
    EXPECT_EQ(win_first_child(top), child);
    win_set_prop(child, "p", &g_log);
    EXPECT_EQ(win_get_prop(child, "p"), &g_log);
    win_set_focus(child);
    win_set_capture(child);
    win_post(child, WIN_USER, 7, 0);
    win_set_timer(child, 1, 10);

    EXPECT_EQ(win_unregister_class("test_logging"), 1) << "windows of the class still live";
    EXPECT_EQ(win_destroy(top), 0);
    EXPECT_EQ(g_log, (std::vector<std::string>{"create top", "create child", "setfocus child",
                                               "destroy child", "destroy top"}));
    EXPECT_FALSE(win_is_window(child));
    EXPECT_EQ(win_get_focus(), nullptr);
    EXPECT_EQ(win_get_capture(), nullptr);
    win_advance_clock(100);
    EXPECT_EQ(win_peek(nullptr, 0, 0, 0), 0) << "no message or timer of a dead window stays";
    EXPECT_EQ(win_destroy(top), 1);
    EXPECT_EQ(win_get_prop(child, "p"), nullptr);
}

TEST_F(WindowSystem, RefusedCreationAndUnknownClassGiveNoWindow)
{
    win_register_class("test_refusing", refusing_proc);
    EXPECT_EQ(win_create("test_refusing", "", 0, 0, 0, 1, 1, nullptr), nullptr);
    EXPECT_EQ(win_create("no_such_class", "", 0, 0, 0, 1, 1, nullptr), nullptr);
    EXPECT_EQ(win_register_class("test_refusing", logging_proc), 1);
    EXPECT_EQ(win_unregister_class("test_refusing"), 0);
}

TEST_F(WindowSystem, PeeksByRangeAndKeepsOrder)
{
    win_window *w = win_create("test_logging", "w", 0, 0, 0, 10, 10, nullptr);
    win_post(w, WIN_MOUSEMOVE, 0, 0);
    win_post(w, WIN_KEYDOWN, 65, 0);
    win_post(w, WIN_USER, 1, 0);
    win_msg msg;
    ASSERT_TRUE(win_peek(&msg, WIN_KEYDOWN, WIN_KEYLAST, 1));
    EXPECT_EQ(msg.message, uint32_t(WIN_KEYDOWN));
    ASSERT_TRUE(win_peek(&msg, 0, 0, 1));
    EXPECT_EQ(msg.message, uint32_t(WIN_MOUSEMOVE));
    ASSERT_TRUE(win_peek(&msg, 0, 0, 1));
    win_dispatch(&msg);
    EXPECT_EQ(g_log.back(), "user 1");
    win_destroy(w);
}

TEST_F(WindowSystem, TimersFireOnTheStoppedClockOnlyWhenDue)
{
    win_window *w = win_create("test_logging", "w", 0, 0, 0, 10, 10, nullptr);
    win_set_timer(w, 5, 50);
    win_msg msg;
    EXPECT_EQ(win_peek(&msg, WIN_TIMER, WIN_TIMER, 1), 0);
    win_advance_clock(49);
    EXPECT_EQ(win_peek(&msg, WIN_TIMER, WIN_TIMER, 1), 0);
    win_advance_clock(1);
    ASSERT_EQ(win_peek(&msg, WIN_TIMER, WIN_TIMER, 1), 1);
    EXPECT_EQ(msg.wparam, 5u);
    EXPECT_EQ(win_peek(&msg, WIN_TIMER, WIN_TIMER, 1), 0) << "restarted after it fired";
    EXPECT_EQ(win_kill_timer(w, 5), 0);
    EXPECT_EQ(win_kill_timer(w, 5), 1);
    win_destroy(w);
}

namespace {
uintptr_t g_fired_id;
int g_fired;
intptr_t count_thread_timer(win_window *window, uint32_t message, uintptr_t id, uint32_t)
{
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(message, uint32_t(WIN_TIMER));
    g_fired_id = id;
    return ++g_fired;
}
}  // namespace

TEST_F(WindowSystem, ThreadTimersReachTheirProcedureThroughDispatch)
{
    g_fired = 0;
    uintptr_t a = win_set_thread_timer(20, count_thread_timer);
    uintptr_t b = win_set_thread_timer(20, count_thread_timer);
    ASSERT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(win_kill_thread_timer(b), 0);
    win_msg msg;
    win_advance_clock(19);
    EXPECT_EQ(win_peek(&msg, WIN_TIMER, WIN_TIMER, 1), 0);
    win_advance_clock(1);
    ASSERT_EQ(win_peek(&msg, WIN_TIMER, WIN_TIMER, 1), 1);
    EXPECT_EQ(msg.window, nullptr);
    EXPECT_EQ(win_dispatch(&msg), 1);
    EXPECT_EQ(g_fired_id, a);
    EXPECT_EQ(win_kill_thread_timer(a), 0);
    EXPECT_EQ(win_kill_thread_timer(a), 1);
    win_advance_clock(100);
    EXPECT_EQ(win_peek(&msg, WIN_TIMER, WIN_TIMER, 1), 0);
}

TEST_F(WindowSystem, ScriptedDialogAnswersComeOutInOrder)
{
    int32_t answer = 0;
    EXPECT_EQ(win_take_dialog_answer(&answer), 0);
    win_script_dialog_answer(4);
    win_script_dialog_answer(1);
    ASSERT_EQ(win_take_dialog_answer(&answer), 1);
    EXPECT_EQ(answer, 4);
    ASSERT_EQ(win_take_dialog_answer(&answer), 1);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(win_take_dialog_answer(&answer), 0);
}

TEST_F(WindowSystem, PaintComesWhenNothingElseIsQueuedAndStaysUntilValidated)
{
    win_window *w = win_create("test_logging", "w", 0, 0, 0, 10, 10, nullptr);
    win_invalidate(w);
    EXPECT_EQ(win_peek(nullptr, 0, 0, 0), 0) << "hidden windows are not painted";
    win_show(w, 1);
    win_post(w, WIN_USER, 0, 0);
    win_msg msg;
    ASSERT_TRUE(win_peek(&msg, 0, 0, 1));
    EXPECT_EQ(msg.message, uint32_t(WIN_USER));
    ASSERT_TRUE(win_peek(&msg, 0, 0, 1));
    EXPECT_EQ(msg.message, uint32_t(WIN_PAINT));
    win_validate(w);
    EXPECT_EQ(win_peek(&msg, 0, 0, 1), 0);
    win_destroy(w);
}

TEST_F(WindowSystem, AnotherThreadWakesAWaitingThread)
{
    uint32_t self = win_thread_id();
    std::thread poster([self] { win_post_thread(self, WIN_USER, 0xDDDD, 0); });
    win_msg msg;
    ASSERT_EQ(win_wait(&msg), 1);
    poster.join();
    EXPECT_EQ(msg.window, nullptr);
    EXPECT_EQ(msg.message, uint32_t(WIN_USER));
    EXPECT_EQ(msg.wparam, 0xDDDDu);
    win_post_quit(3);
    EXPECT_EQ(win_wait(&msg), 0);
    EXPECT_EQ(win_post_thread(0xFFFFFF, WIN_USER, 0, 0), 1) << "no queue for that thread";
}

TEST_F(WindowSystem, SyntheticKeysGoToTheFocusWindowWithTheirCharacter)
{
    win_window *w = win_create("test_logging", "w", 0, 0, 0, 10, 10, nullptr);
    win_set_focus(w);
    win_key_input(WIN_KEYDOWN, 16, 0);
    win_key_input(WIN_KEYDOWN, 'A', 'A');
    EXPECT_NE(win_key_state(16) & 0x8000, 0);
    win_msg msg;
    ASSERT_TRUE(win_peek(&msg, 0, 0, 1));
    ASSERT_TRUE(win_peek(&msg, 0, 0, 1));
    EXPECT_EQ(msg.window, w);
    EXPECT_EQ(msg.message, uint32_t(WIN_KEYDOWN));
    EXPECT_EQ((msg.lparam >> 16) & 0xFF, 'A') << "scan code in bits 16 to 23";
    ASSERT_TRUE(win_peek(&msg, 0, 0, 1));
    EXPECT_EQ(msg.message, uint32_t(WIN_CHAR));
    EXPECT_EQ(msg.wparam, uint32_t('A'));
    win_key_input(WIN_KEYUP, 16, 0);
    EXPECT_EQ(win_key_state(16) & 0x8000, 0);
    win_destroy(w);
}

// The United States-International layout: a dead key waits for the next character and
// composes with it; under Control it only goes down; the plain United States layout has none.
TEST_F(WindowSystem, DeadKeysComposeWithTheNextCharacter)
{
    struct dead_case {
        const char *what;
        uint32_t layout;
        std::vector<std::vector<uint32_t>> presses;   // {modifier keys held..., key, character}
        std::vector<std::pair<uint32_t, uint32_t>> expected;   // character and dead-character messages
    } cases[] = {
        {"apostrophe then e", WIN_LAYOUT_US_INTERNATIONAL, {{222, '\''}, {'E', 'e'}},
         {{WIN_DEADCHAR, '\''}, {WIN_CHAR, 0xE9}}},
        {"quotation mark then U", WIN_LAYOUT_US_INTERNATIONAL, {{16, 222, '"'}, {16, 'U', 'U'}},
         {{WIN_DEADCHAR, '"'}, {WIN_CHAR, 0xDC}}},
        {"circumflex then o", WIN_LAYOUT_US_INTERNATIONAL, {{16, '6', '^'}, {'O', 'o'}},
         {{WIN_DEADCHAR, '^'}, {WIN_CHAR, 0xF4}}},
        {"tilde then n", WIN_LAYOUT_US_INTERNATIONAL, {{16, 192, '~'}, {'N', 'n'}},
         {{WIN_DEADCHAR, '~'}, {WIN_CHAR, 0xF1}}},
        {"grave then space gives the accent alone", WIN_LAYOUT_US_INTERNATIONAL, {{192, '`'}, {32, ' '}},
         {{WIN_DEADCHAR, '`'}, {WIN_CHAR, '`'}}},
        {"grave then x: the accent, then x", WIN_LAYOUT_US_INTERNATIONAL, {{192, '`'}, {'X', 'x'}},
         {{WIN_DEADCHAR, '`'}, {WIN_CHAR, '`'}, {WIN_CHAR, 'x'}}},
        {"the digit 6 is no dead key", WIN_LAYOUT_US_INTERNATIONAL, {{'6', '6'}, {'O', 'o'}},
         {{WIN_CHAR, '6'}, {WIN_CHAR, 'o'}}},
        {"under Control the dead key only goes down", WIN_LAYOUT_US_INTERNATIONAL, {{17, 222, 0}, {'E', 'e'}},
         {{WIN_CHAR, 'e'}}},
        {"the United States layout types the apostrophe", 0x0409, {{222, '\''}, {'E', 'e'}},
         {{WIN_CHAR, '\''}, {WIN_CHAR, 'e'}}},
    };
    for (const dead_case &c : cases) {
        SCOPED_TRACE(c.what);
        // the layouts are read once per thread, so each case types on a thread of its own
        std::vector<std::pair<uint32_t, uint32_t>> got;
        std::thread typist([&] {
            char layouts[16];
            std::snprintf(layouts, sizeof layouts, "%08X", c.layout);
            setenv("WIN_KEYBOARD_LAYOUTS", layouts, 1);
            win_window *w = win_create("test_logging", "w", 0, 0, 0, 10, 10, nullptr);
            win_set_focus(w);
            for (const std::vector<uint32_t> &press : c.presses) {
                for (size_t i = 0; i + 2 < press.size(); ++i)
                    win_key_input(WIN_KEYDOWN, press[i], 0);
                win_key_input(WIN_KEYDOWN, press[press.size() - 2], press.back());
                win_key_input(WIN_KEYUP, press[press.size() - 2], 0);
                for (size_t i = 0; i + 2 < press.size(); ++i)
                    win_key_input(WIN_KEYUP, press[i], 0);
            }
            win_msg msg;
            while (win_peek(&msg, 0, 0, 1))
                if (msg.message == WIN_CHAR || msg.message == WIN_DEADCHAR)
                    got.emplace_back(msg.message, uint32_t(msg.wparam));
            win_destroy(w);
            unsetenv("WIN_KEYBOARD_LAYOUTS");
        });
        typist.join();
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(WindowSystem, MouseGoesToTheCaptureWindow)
{
    win_window *a = win_create("test_logging", "a", 0, 0, 0, 10, 10, nullptr);
    win_window *b = win_create("test_logging", "b", 0, 0, 0, 10, 10, nullptr);
    win_set_capture(a);
    win_mouse_input(b, WIN_LBUTTONDOWN, 3, 4);
    win_msg msg;
    ASSERT_TRUE(win_peek(&msg, WIN_MOUSEMOVE, WIN_MOUSELAST, 1));
    EXPECT_EQ(msg.window, a);
    EXPECT_EQ(msg.lparam, (4 << 16) | 3);
    EXPECT_EQ(msg.wparam, 1u);
    win_release_capture();
    win_destroy(a);
    win_destroy(b);
}

TEST_F(WindowSystem, ProfileValuesComeFromTheEnvironmentWithDefaults)
{
    EXPECT_EQ(win_profile_int("windows", "DragDelay", 200), 200);
    setenv("WIN_PROFILE_windows_DragDelay", "350", 1);
    EXPECT_EQ(win_profile_int("windows", "DragDelay", 200), 350);
    setenv("WIN_PROFILE_windows_DragDelay", "35x", 1);
    EXPECT_EQ(win_profile_int("windows", "DragDelay", 200), 200);
    unsetenv("WIN_PROFILE_windows_DragDelay");
}

}  // namespace

namespace {

TEST(WindowSystemNames, AtomsAreCountedAndFormatsKeepTheirIds)
{
    uint32_t atom = win_add_atom("test_atom");
    EXPECT_NE(atom, 0u);
    EXPECT_EQ(win_add_atom("test_atom"), atom);
    EXPECT_EQ(win_find_atom("test_atom"), atom);
    win_delete_atom(atom);
    EXPECT_EQ(win_find_atom("test_atom"), atom) << "one add is left";
    win_delete_atom(atom);
    EXPECT_EQ(win_find_atom("test_atom"), 0u);
    EXPECT_EQ(win_add_atom(""), 0u);

    uint32_t format = win_register_format("quendal_text");
    EXPECT_GE(format, 0xC000u);
    EXPECT_EQ(win_register_format("quendal_text"), format);
    char small[5];
    EXPECT_EQ(win_format_name(format, small, sizeof small), 12u);
    EXPECT_STREQ(small, "quen");
    EXPECT_EQ(win_format_name(0x1234, small, sizeof small), 0u);
}

}  // namespace

// A child's device context shows what the top-level raster holds at the child's place, and
// what is drawn in it reaches that place when the context is released.
TEST(WindowDeviceContexts, ChildDrawingLandsAtItsPlaceInTheTopLevelRaster)
{
    win_register_class("dc-test", win_default_proc);
    win_window *top = win_create("dc-test", "", 0, 0, 0, 40, 30, nullptr);
    win_window *mid = win_create("dc-test", "", WIN_STYLE_CHILD, 5, 4, 30, 20, top);
    win_window *leaf = win_create("dc-test", "", WIN_STYLE_CHILD, 3, 2, 10, 8, mid);
    ASSERT_NE(leaf, nullptr);
    win_dc *raster = win_window_raster(leaf);
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(raster, win_window_raster(top));
    win_dc_set_pixel(raster, 8, 6, 0x0000FF);

    win_dc *dc = win_get_dc(leaf);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(win_dc_width(dc), 10);
    EXPECT_EQ(win_dc_get_pixel(dc, 0, 0), 0x0000FFu);
    win_dc_set_pixel(dc, 9, 7, 0x00FF00);
    EXPECT_EQ(win_dc_get_pixel(raster, 17, 13), 0xFFFFFFu);
    win_release_dc(leaf, dc);
    EXPECT_EQ(win_dc_get_pixel(raster, 17, 13), 0x00FF00u);
    EXPECT_EQ(win_dc_get_pixel(raster, 8, 6), 0x0000FFu);

    win_window *empty = win_create("dc-test", "", 0, 0, 0, 0, 0, nullptr);
    EXPECT_EQ(win_get_dc(empty), nullptr);
    EXPECT_EQ(win_get_dc(nullptr), nullptr);
    win_destroy(empty);
    win_destroy(top);
}
