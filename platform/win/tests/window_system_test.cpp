// The window-system stand-in: window tree and classes, messages in order, cross-thread
// posting, timers on a stopped clock, focus and capture bookkeeping, synthetic input.
#include "win.h"
#include "win_controls.h"
#include "win_module.h"
#include "win_dc.h"
#include "win_font.h"
#include "win_menu.h"
#include "win_region.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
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

std::vector<std::pair<uintptr_t, intptr_t>> g_sizes;

intptr_t size_logging_proc(win_window *, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (message == WIN_SIZE)
        g_sizes.push_back({wparam, lparam});
    return 0;
}

// Minimised and maximised: the state comes with the size message, a maximised child fills its
// parent, and the restore brings back the rectangle from before.
TEST_F(WindowSystem, MinimisedAndMaximisedWindowsComeBackToTheirRectangle)
{
    win_register_class("test_sizes", size_logging_proc);
    win_window *frame = win_create("test_logging", "frame", 0, 0, 0, 300, 200, nullptr);
    win_window *document = win_create("test_sizes", "doc", WIN_STYLE_CHILD, 10, 20, 100, 50, frame);
    ASSERT_TRUE(frame && document);
    g_sizes.clear();
    struct { int command; int minimised, maximised; int x, y, width, height; } steps[] = {
        {WIN_SW_SHOWMAXIMIZED, 0, 1, 0, 0, 300, 200},
        {WIN_SW_SHOWMINIMIZED, 1, 0, 0, 0, 300, 200},
        {WIN_SW_RESTORE, 0, 0, 10, 20, 100, 50},
        {WIN_SW_SHOWMINNOACTIVE, 1, 0, 10, 20, 100, 50},
        {WIN_SW_SHOWNOACTIVATE, 1, 0, 10, 20, 100, 50},   // keeps the state
        {WIN_SW_SHOWNORMAL, 0, 0, 10, 20, 100, 50},
        {WIN_SW_SHOWNORMAL, 0, 0, 10, 20, 100, 50},       // no change, no message
    };
    for (const auto &step : steps) {
        win_show_as(document, step.command);
        EXPECT_TRUE(win_is_shown(document));
        EXPECT_EQ(win_is_minimised(document), step.minimised) << step.command;
        EXPECT_EQ(win_is_maximised(document), step.maximised) << step.command;
        int x, y, width, height;
        win_get_rect(document, &x, &y, &width, &height);
        EXPECT_EQ((std::vector<int>{x, y, width, height}),
                  (std::vector<int>{step.x, step.y, step.width, step.height})) << step.command;
        // whatever its state, the window comes back to where it was placed
        win_get_normal_rect(document, &x, &y, &width, &height);
        EXPECT_EQ((std::vector<int>{x, y, width, height}), (std::vector<int>{10, 20, 100, 50})) << step.command;
    }
    EXPECT_EQ(g_sizes, (std::vector<std::pair<uintptr_t, intptr_t>>{
                           {WIN_SIZE_MAXIMIZED, (200 << 16) | 300},
                           {WIN_SIZE_MINIMIZED, 0},
                           {WIN_SIZE_RESTORED, (50 << 16) | 100},
                           {WIN_SIZE_MINIMIZED, 0},
                           {WIN_SIZE_RESTORED, (50 << 16) | 100}}));
    win_show_as(document, WIN_SW_HIDE);
    EXPECT_FALSE(win_is_shown(document));
    win_destroy(frame);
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
    // Taken 10 ms late, the next tick still comes on the timer's cadence (at 150, not 160); taken
    // after ticks were missed altogether, no burst makes up for them.
    win_advance_clock(60);
    ASSERT_EQ(win_peek(&msg, WIN_TIMER, WIN_TIMER, 1), 1);
    win_advance_clock(40);
    EXPECT_EQ(win_peek(&msg, WIN_TIMER, WIN_TIMER, 1), 1);
    win_advance_clock(500);
    EXPECT_EQ(win_peek(&msg, WIN_TIMER, WIN_TIMER, 1), 1);
    EXPECT_EQ(win_peek(&msg, WIN_TIMER, WIN_TIMER, 1), 0);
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

// With no frame area of its own, a window hears WIN_NCPAINT after a dispatched paint that
// reached its edge, so that its frame lies over what the paint drew; an inner paint leaves it.
TEST_F(WindowSystem, APaintThatReachesTheEdgeIsFollowedByTheFramePaintAndMovesAreTold)
{
    static std::vector<uint32_t> heard;
    win_register_class("test_frames", [](win_window *window, uint32_t message, uintptr_t, intptr_t) -> intptr_t {
        if (message == WIN_PAINT)
            win_validate(window);
        if (message == WIN_PAINT || message == WIN_NCPAINT || message == WIN_MOVE)
            heard.push_back(message);
        return 0;
    });
    win_window *w = win_create("test_frames", "w", 0, 0, 0, 40, 30, nullptr);
    win_show(w, 1);
    win_msg msg;
    while (win_peek(&msg, 0, 0, 1))
        win_dispatch(&msg);
    const std::vector<uint32_t> framed{WIN_PAINT, WIN_NCPAINT}, inner{WIN_PAINT};
    struct { int left, top, right, bottom; const std::vector<uint32_t> &heard; } cases[] = {
        {0, 0, 40, 30, framed}, {10, 10, 20, 20, inner}, {30, 10, 40, 20, framed}, {5, 25, 10, 30, framed},
    };
    for (const auto &c : cases) {
        heard.clear();
        win_invalidate_rect(w, c.left, c.top, c.right, c.bottom, 0);
        ASSERT_TRUE(win_peek(&msg, 0, 0, 1));
        win_dispatch(&msg);
        EXPECT_EQ(heard, c.heard) << c.left << "," << c.top << "," << c.right << "," << c.bottom;
    }
    heard.clear();
    win_move(w, 5, 6, 40, 30);
    win_move(w, 5, 6, 50, 30);
    EXPECT_EQ(heard, std::vector<uint32_t>{WIN_MOVE}) << "a move is told, a resize in place is not";
    win_destroy(w);
    EXPECT_EQ(win_system_metric(WIN_METRIC_VERSION), 4 * 256) << "4.0 unless set";
    win_set_system_version(3 * 256 + 51);
    EXPECT_EQ(win_system_metric(WIN_METRIC_VERSION), 3 * 256 + 51);
    win_set_system_version(4 * 256);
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

// With no window holding the focus the active window takes the keys, as the system's keys;
// their character comes as a system character.
TEST_F(WindowSystem, KeysWithoutAFocusGoToTheActiveWindowAsSystemKeys)
{
    win_window *w = win_create("test_logging", "w", 0, 0, 0, 10, 10, nullptr);
    win_show(w, 1);
    win_activate(w);
    win_set_focus(nullptr);
    win_msg msg;
    win_key_input(WIN_KEYDOWN, 'A', 'a');
    win_key_input(WIN_KEYUP, 'A', 0);
    std::vector<std::pair<uint32_t, win_window *>> got;
    while (win_peek(&msg, WIN_KEYDOWN, WIN_KEYLAST, 1))
        got.emplace_back(msg.message, msg.window);
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, win_window *>>{
                       {WIN_SYSKEYDOWN, w}, {WIN_SYSCHAR, w}, {WIN_SYSKEYUP, w}}));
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

namespace {

std::vector<std::pair<std::string, uint32_t>> g_activations;

// Logs activation of the application and of the window, and takes a caption strip of 9 rows.
intptr_t activation_proc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (message == WIN_ACTIVATEAPP)
        g_activations.push_back({std::string("app ") + win_get_text(window), uint32_t(wparam)});
    if (message == WIN_ACTIVATE)
        g_activations.push_back({std::string("window ") + win_get_text(window), uint32_t(wparam)});
    if (message == WIN_NCCALCSIZE)
        reinterpret_cast<int *>(lparam)[1] += 9;
    return win_default_proc(window, message, wparam, lparam);
}

}  // namespace

// The application is told first when it becomes active or inactive as a whole, and not when
// activation only moves between its windows.
TEST_F(WindowSystem, TheApplicationHearsOfItsActivationBeforeItsWindows)
{
    win_register_class("test_activation", activation_proc);
    win_window *a = win_create("test_activation", "a", 0, 0, 0, 50, 50, nullptr);
    win_window *b = win_create("test_activation", "b", 0, 60, 0, 50, 50, nullptr);
    win_window *child = win_create("test_activation", "child", WIN_STYLE_CHILD, 0, 0, 10, 10, a);
    ASSERT_TRUE(a && b && child);
    g_activations.clear();
    win_activate(a);
    win_activate(b);
    win_activate(nullptr);
    using step = std::pair<std::string, uint32_t>;
    EXPECT_EQ(g_activations, (std::vector<step>{{"app a", 1}, {"app b", 1}, {"window a", 1}, {"window a", 0},
                                                {"window b", 1}, {"app a", 0}, {"app b", 0}, {"window b", 0}}));
    // The caption strip it asked for is frame: a point in it is the caption, below it the client.
    struct hit_case {
        win_window *window;
        int y;
        intptr_t hit;
    } hits[] = {{a, 0, WIN_HTCAPTION}, {a, 8, WIN_HTCAPTION}, {a, 9, WIN_HTCLIENT}, {child, 0, WIN_HTCLIENT}};
    for (const hit_case &h : hits)
        EXPECT_EQ(win_send(h.window, WIN_NCHITTEST, 0, intptr_t(uint32_t(h.y) << 16 | 5u)), h.hit) << h.y;
    win_destroy(a);
    win_destroy(b);
}

// A window's menu bar lies in the rows below its caption strip: a point there is the bar's,
// and a press there with that answer opens the entry under it, its pull-down tracked as any
// pop-up is (headless: the scripted pick posted as the window's command).
TEST_F(WindowSystem, APressOnTheMenuBarsRowsOpensTheEntryUnderIt)
{
    win_window *w = win_create("test_logging", "bar", 0, 30, 40, 200, 100, nullptr);
    ASSERT_NE(w, nullptr);
    win_menu *bar = win_menu_create(), *file = win_menu_create();
    win_menu_insert(file, -1, 0, 201, nullptr, "&Open");
    win_menu_insert(bar, -1, WIN_MF_POPUP, 0, file, "&File");
    win_menu_insert(bar, -1, 0, 301, nullptr, "&Help");
    auto at = [](int x, int y) { return intptr_t(uint32_t(y) << 16 | uint32_t(x)); };
    EXPECT_EQ(win_default_proc(w, WIN_NCHITTEST, 0, at(35, 45)), WIN_HTCLIENT) << "no bar, no bar rows";
    ASSERT_EQ(win_set_menu(w, bar, nullptr), 0);
    for (auto [y, hit] : {std::pair{40, WIN_HTMENU}, std::pair{59, WIN_HTMENU}, std::pair{60, WIN_HTCLIENT}})
        EXPECT_EQ(win_default_proc(w, WIN_NCHITTEST, 0, at(35, y)), hit) << y;
    const int tracked = win_menu_last_popup(nullptr, nullptr, nullptr, nullptr, nullptr);
    win_menu_script_popup(201);
    EXPECT_EQ(win_default_proc(w, WIN_NCLBUTTONDOWN, WIN_HTMENU, at(35, 45)), 0);
    win_menu *shown = nullptr;
    win_window *owner = nullptr;
    int x = 0, y = 0;
    EXPECT_EQ(win_menu_last_popup(&shown, nullptr, &x, &y, &owner), tracked + 1);
    EXPECT_EQ(shown, file);
    EXPECT_EQ(owner, w);
    EXPECT_EQ(y, 60) << "the pull-down hangs under the bar";
    win_msg msg;
    ASSERT_TRUE(win_peek(&msg, WIN_COMMAND, WIN_COMMAND, 1));
    EXPECT_EQ(msg.window, w);
    EXPECT_EQ(msg.wparam, 201u);
    // past the last entry nothing opens; nor does a press the answer gave to the client
    win_default_proc(w, WIN_NCLBUTTONDOWN, WIN_HTMENU, at(225, 45));
    win_default_proc(w, WIN_NCLBUTTONDOWN, WIN_HTCLIENT, at(35, 45));
    EXPECT_EQ(win_menu_last_popup(nullptr, nullptr, nullptr, nullptr, nullptr), tracked + 1);
    EXPECT_FALSE(win_peek(&msg, WIN_COMMAND, WIN_COMMAND, 1));
    win_set_menu(w, nullptr, nullptr);
    win_menu_destroy(bar);
    win_destroy(w);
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

// The pointer goes where the mouse input put it, and the window found there is the uppermost
// shown one: a child over its parent, a later top-level window over an earlier one.
TEST_F(WindowSystem, ThePointerFindsTheUppermostShownWindow)
{
    win_window *back = win_create("test_logging", "back", 0, 0, 0, 100, 100, nullptr);
    win_window *front = win_create("test_logging", "front", 0, 50, 50, 100, 100, nullptr);
    win_window *child = win_create("test_logging", "child", WIN_STYLE_CHILD, 10, 10, 20, 20, back);
    win_window *hidden = win_create("test_logging", "hidden", WIN_STYLE_CHILD, 60, 10, 20, 20, back);
    for (win_window *w : {back, front, child})
        win_show(w, 1);
    win_mouse_input(child, WIN_MOUSEMOVE, 5, 6);
    int x = -1, y = -1;
    win_get_cursor_pos(&x, &y);
    EXPECT_EQ(x, 15);
    EXPECT_EQ(y, 16);
    const struct {
        int x, y;
        win_window *expected;
    } points[] = {
        {15, 16, child}, {5, 5, back}, {65, 15, back}, {60, 60, front}, {120, 120, front}, {200, 5, nullptr},
        {29, 29, child}, {30, 30, back},
    };
    for (const auto &p : points)
        EXPECT_EQ(win_window_from_point(p.x, p.y), p.expected) << p.x << "," << p.y;
    for (win_window *w : {hidden, child, front, back})
        win_destroy(w);
}

// Text resources belong to a module instance; names and types compare without regard to case.
TEST(ModuleTexts, AreFoundByInstanceTypeAndName)
{
    win_module_add_text(0x1000, "TEXT", "uiToolbarDisableStyle", "plain");
    EXPECT_STREQ(win_module_text(0x1000, "text", "UITOOLBARDISABLESTYLE"), "plain");
    EXPECT_EQ(win_module_text(0x2000, "TEXT", "uiToolbarDisableStyle"), nullptr);
    EXPECT_EQ(win_module_text(0x1000, "ICON", "uiToolbarDisableStyle"), nullptr);
    win_module_clear_texts(0x1000);
    EXPECT_EQ(win_module_text(0x1000, "TEXT", "uiToolbarDisableStyle"), nullptr);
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

// Without a display the screen is what the shown top-level windows make of it, the later one
// above the earlier: composed into a picture, a hidden window leaves what was there before.
TEST(WindowDeviceContexts, TheComposedScreenShowsTheShownWindowsLaterOnesAbove)
{
    win_register_class("dc-test", win_default_proc);
    win_window *lower = win_create("dc-test", "", 0, 100, 50, 20, 10, nullptr);
    win_window *upper = win_create("dc-test", "", 0, 110, 55, 20, 10, nullptr);
    win_window *hidden = win_create("dc-test", "", 0, 100, 50, 5, 5, nullptr);
    ASSERT_NE(hidden, nullptr);
    auto paint = [](win_window *w, uint32_t colour) {
        win_dc *raster = win_window_raster(w);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x)
                win_dc_set_pixel(raster, x, y, colour);
    };
    paint(lower, 0x0000FF);
    paint(upper, 0x00FF00);
    paint(hidden, 0xFF0000);
    win_show(lower, 1);
    win_show(upper, 1);
    win_dc *screen = win_dc_create(200, 100);
    ASSERT_NE(screen, nullptr);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            win_dc_set_pixel(screen, x, y, 0x123456);
    win_compose_screen(screen, 105, 52, 30, 20);
    EXPECT_EQ(win_dc_get_pixel(screen, 105, 52), 0x0000FFu);   // the lower window, not the hidden one
    EXPECT_EQ(win_dc_get_pixel(screen, 112, 56), 0x00FF00u);   // the upper window over the lower
    EXPECT_EQ(win_dc_get_pixel(screen, 125, 60), 0x00FF00u);
    EXPECT_EQ(win_dc_get_pixel(screen, 101, 51), 0x123456u);   // outside the rectangle asked for
    EXPECT_EQ(win_dc_get_pixel(screen, 106, 61), 0x123456u);   // below the lower window
    win_show(upper, 0);
    win_compose_screen(screen, 105, 52, 30, 20);
    EXPECT_EQ(win_dc_get_pixel(screen, 112, 56), 0x0000FFu);
    EXPECT_EQ(win_dc_get_pixel(screen, 125, 60), 0x00FF00u);  // what was composed before stays
    win_dc_destroy(screen);
    win_destroy(hidden);
    win_destroy(upper);
    win_destroy(lower);
}

// A context's copy of its place is taken only when it or the raster is first used, yet it
// shows what the raster held when the context was made, and its release puts that back
// wherever the raster changed meanwhile, as an immediate copy would.
TEST(WindowDeviceContexts, AContextShowsAndGivesBackTheRasterAsItWasWhenMade)
{
    win_register_class("dc-test", win_default_proc);
    struct step_case {
        const char *what;
        void (*meanwhile)(win_window *top, win_window *child, win_dc *raster);
        bool touch;  // the context is read before its release
        int top_width;
    };
    const step_case cases[] = {
        {"the raster drawn on directly",
         [](win_window *, win_window *, win_dc *raster) { win_dc_set_pixel(raster, 6, 5, 0x00FF00); }, true, 40},
        {"the raster drawn on, the context untouched",
         [](win_window *, win_window *, win_dc *raster) { win_dc_set_pixel(raster, 6, 5, 0x00FF00); }, false, 40},
        {"a second context drawn on and released",
         [](win_window *, win_window *child, win_dc *) {
             win_dc *other = win_get_dc(child);
             win_dc_set_pixel(other, 1, 1, 0x00FF00);
             win_release_dc(child, other);
         },
         false, 40},
        {"the top-level window resized",
         [](win_window *top, win_window *, win_dc *) { win_move(top, 0, 0, 50, 30); }, false, 50},
    };
    for (const step_case &c : cases) {
        SCOPED_TRACE(c.what);
        win_window *top = win_create("dc-test", "", 0, 0, 0, 40, 30, nullptr);
        win_window *child = win_create("dc-test", "", WIN_STYLE_CHILD, 5, 4, 10, 8, top);
        ASSERT_NE(child, nullptr);
        win_dc *raster = win_window_raster(top);
        win_dc_set_pixel(raster, 6, 5, 0x0000FF);
        win_dc *dc = win_get_dc(child);
        ASSERT_NE(dc, nullptr);
        c.meanwhile(top, child, raster);
        if (c.touch) {
            EXPECT_EQ(win_dc_get_pixel(dc, 1, 1), 0x0000FFu);
        }
        win_release_dc(child, dc);
        raster = win_window_raster(top);
        EXPECT_EQ(win_dc_width(raster), c.top_width);
        EXPECT_EQ(win_dc_get_pixel(raster, 6, 5), 0x0000FFu);
        win_destroy(top);
    }

    // A child moved while its context is held gets that context's pixels at its new place.
    win_window *top = win_create("dc-test", "", 0, 0, 0, 40, 30, nullptr);
    win_window *child = win_create("dc-test", "", WIN_STYLE_CHILD, 5, 4, 10, 8, top);
    win_dc *raster = win_window_raster(top);
    win_dc_set_pixel(raster, 6, 5, 0x0000FF);
    win_dc *dc = win_get_dc(child);
    win_move(child, 20, 10, 10, 8);
    win_release_dc(child, dc);
    raster = win_window_raster(top);
    EXPECT_EQ(win_dc_get_pixel(raster, 21, 11), 0x0000FFu);
    win_destroy(top);
}

// A context that draws only inside its clip copies in and gives back only that part, yet the
// raster ends as if the whole place had been copied when the context was made and written
// back at its release: whatever else touched the raster or the context meanwhile.
TEST(WindowDeviceContexts, AContextDrawingInItsClipEndsAsAWholeCopyWould)
{
    win_register_class("dc-test", win_default_proc);
    struct step_case {
        const char *what;
        // after the context filled (2,2)-(4,4) of its place in blue
        void (*meanwhile)(win_window *top, win_window *child, win_dc *raster, win_dc *dc);
        int x, y;          // a raster pixel to look at after the release
        uint32_t expected;
    };
    const step_case cases[] = {
        {"nothing else", [](win_window *, win_window *, win_dc *, win_dc *) {}, 7, 7, 0xFF0000},
        {"nothing else, outside the fill", [](win_window *, win_window *, win_dc *, win_dc *) {}, 12, 9, 0x00FF00},
        {"the raster drawn on outside the fill, which the release puts back",
         [](win_window *, win_window *, win_dc *raster, win_dc *) { win_dc_set_pixel(raster, 12, 9, 0x0000FF); },
         12, 9, 0x00FF00},
        {"the raster drawn on, the fill still given back",
         [](win_window *, win_window *, win_dc *raster, win_dc *) { win_dc_set_pixel(raster, 12, 9, 0x0000FF); },
         7, 7, 0xFF0000},
        {"the context read beyond its clip",
         [](win_window *, win_window *, win_dc *, win_dc *dc) {
             EXPECT_EQ(win_dc_get_pixel(dc, 7, 5), 0x00FF00u);
             EXPECT_EQ(win_dc_get_pixel(dc, 3, 3), 0xFF0000u);
         },
         7, 7, 0xFF0000},
        {"a second context over the same place drawn on and released first",
         [](win_window *, win_window *child, win_dc *, win_dc *) {
             win_dc *other = win_get_dc(child);
             win_dc_set_clip(other, 6, 4, 8, 6);
             win_dc_set_brush_solid(other, 0x0000FF);
             win_dc_set_pen(other, WIN_PS_NULL, 0, 0);
             win_dc_rectangle(other, 6, 4, 8, 6);
             win_release_dc(child, other);
         },
         12, 9, 0x00FF00},
        {"the child moved", [](win_window *, win_window *child, win_dc *, win_dc *) { win_move(child, 20, 10, 10, 8); },
         22, 12, 0xFF0000},
        {"the top-level window resized",
         [](win_window *top, win_window *, win_dc *, win_dc *) { win_move(top, 0, 0, 50, 30); }, 7, 7, 0xFF0000},
    };
    for (const step_case &c : cases) {
        SCOPED_TRACE(c.what);
        win_window *top = win_create("dc-test", "", 0, 0, 0, 40, 30, nullptr);
        win_window *child = win_create("dc-test", "", WIN_STYLE_CHILD, 5, 4, 10, 8, top);
        ASSERT_NE(child, nullptr);
        win_dc *raster = win_window_raster(top);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                win_dc_set_pixel(raster, x, y, 0x00FF00);
        win_dc *dc = win_get_dc(child);
        ASSERT_NE(dc, nullptr);
        win_dc_set_clip(dc, 2, 2, 4, 4);
        win_dc_set_brush_solid(dc, 0xFF0000);
        win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
        win_dc_rectangle(dc, 0, 0, 10, 8);
        EXPECT_EQ(win_dc_get_pixel(raster, 7, 7), 0x00FF00u);
        c.meanwhile(top, child, raster, dc);
        win_release_dc(child, dc);
        EXPECT_EQ(win_dc_get_pixel(win_window_raster(top), c.x, c.y), c.expected);
        win_destroy(top);
    }
}

// A wide pen copied onto the raster sets the very pixels the same pen merged onto black sets
// (merging goes through the coverage mask pixel by pixel), whatever its width, dashes, slope,
// clip and origin.
TEST(WindowDeviceContexts, APlainWidePenSetsThePixelsItsMaskWould)
{
    struct pen_case {
        int style, width;
        int x0, y0, x1, y1;
        int origin_x, origin_y;
        bool clipped;  // to two separate bands of a region
    };
    const pen_case cases[] = {
        {WIN_PS_SOLID, 2, 0, 10, 79, 19, 0, 0, false},  {WIN_PS_SOLID, 3, 5, 5, 70, 55, 0, 0, false},
        {WIN_PS_SOLID, 7, 40, 2, 40, 58, 3, -2, false}, {WIN_PS_SOLID, 5, -10, 10, 95, 45, 0, 0, true},
        {WIN_PS_DASH, 4, 2, 50, 77, 8, 0, 0, false},    {WIN_PS_DASHDOTDOT, 6, 10, 10, 60, 40, -5, 4, true},
    };
    for (const pen_case &c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width) + " style " + std::to_string(c.style));
        win_dc *pictures[2];
        const int rops[2] = {WIN_R2_COPYPEN, WIN_R2_MERGEPEN};
        for (int i = 0; i < 2; ++i) {
            win_dc *dc = pictures[i] = win_dc_create(80, 60);
            ASSERT_NE(dc, nullptr);
            win_dc_set_brush_solid(dc, 0x000000);
            win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
            win_dc_rectangle(dc, 0, 0, 80, 60);
            if (c.clipped) {
                win_region *bands = win_region_create(0, 0, 80, 20);
                win_region *lower = win_region_create(25, 35, 65, 50);
                win_region_combine(bands, bands, lower, WIN_RGN_OR);
                win_dc_select_clip_region(dc, bands);
                win_region_delete(bands);
                win_region_delete(lower);
            }
            win_dc_set_viewport_origin(dc, c.origin_x, c.origin_y);
            win_dc_set_rop2(dc, rops[i]);
            win_dc_set_pen(dc, c.style, c.width, 0x3366CC);
            win_dc_move_to(dc, c.x0, c.y0);
            win_dc_line_to(dc, c.x1, c.y1);
        }
        int differing = 0, set = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x) {
                const uint32_t copied = win_dc_get_pixel(pictures[0], x - c.origin_x, y - c.origin_y);
                differing += copied != win_dc_get_pixel(pictures[1], x - c.origin_x, y - c.origin_y);
                set += copied != 0;
            }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(set, 0);
        win_dc_destroy(pictures[0]);
        win_dc_destroy(pictures[1]);
    }
}

// A plain fill over the whole clip needs none of the raster's pixels there; one over part of
// it, or one that combines with them, still leaves the raster's pixels around and under it.
TEST(WindowDeviceContexts, AFillKeepsTheRasterPixelsItDoesNotOverwrite)
{
    win_register_class("dc-test", win_default_proc);
    struct fill_case {
        const char *what;
        int left, top, right, bottom, rop;
        uint32_t background;  // each case's own, so no context's leftover pixels pass for it
        int x, y;             // a pixel of the child's place
        uint32_t expected;
    };
    const fill_case cases[] = {
        {"the whole clip", 0, 0, 10, 8, WIN_R2_COPYPEN, 0x00FF00, 3, 3, 0xFF0000},
        {"part of the clip, the part left", 2, 2, 4, 4, WIN_R2_COPYPEN, 0x00FF01, 6, 5, 0x00FF01},
        {"part of the clip, the part filled", 2, 2, 4, 4, WIN_R2_COPYPEN, 0x00FF02, 3, 3, 0xFF0000},
        {"the whole clip combined with the raster", 0, 0, 10, 8, WIN_R2_XORPEN, 0x00FF03, 3, 3, 0xFFFF03},
    };
    for (const fill_case &c : cases) {
        SCOPED_TRACE(c.what);
        win_window *top = win_create("dc-test", "", 0, 0, 0, 40, 30, nullptr);
        win_window *child = win_create("dc-test", "", WIN_STYLE_CHILD, 5, 4, 10, 8, top);
        ASSERT_NE(child, nullptr);
        win_dc *raster = win_window_raster(top);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                win_dc_set_pixel(raster, x, y, c.background);
        win_dc *dc = win_get_dc(child);
        win_dc_set_clip(dc, 1, 1, 8, 7);
        win_dc_set_rop2(dc, c.rop);
        win_dc_set_brush_solid(dc, 0xFF0000);
        win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
        win_dc_rectangle(dc, c.left, c.top, c.right, c.bottom);
        win_release_dc(child, dc);
        EXPECT_EQ(win_dc_get_pixel(win_window_raster(top), 5 + c.x, 4 + c.y), c.expected);
        win_destroy(top);
    }
}

// A top-level window's context that holds every pixel of the raster hands its picture over
// whole at its release; what other contexts and drawings expect of the raster stays as if
// the pixels had been copied.
TEST(WindowDeviceContexts, AWholeWindowContextGivesItsPictureAsACopyWould)
{
    win_register_class("dc-test", win_default_proc);
    struct whole_case {
        const char *what;
        // before the top-level context is made, or after it filled the whole window red and
        // drew a blue pixel
        bool before;
        void (*meanwhile)(win_window *top, win_window *child, win_dc *raster, win_dc **child_dc);
        int x, y;
        uint32_t expected;
    };
    const whole_case cases[] = {
        {"nothing else, the fill", false, [](win_window *, win_window *, win_dc *, win_dc **) {}, 30, 20, 0xFF0000},
        {"nothing else, the pixel", false, [](win_window *, win_window *, win_dc *, win_dc **) {}, 1, 1, 0x0000FF},
        {"the raster drawn on meanwhile, which the release puts back", false,
         [](win_window *, win_window *, win_dc *raster, win_dc **) { win_dc_set_pixel(raster, 30, 20, 0x00FF00); },
         30, 20, 0xFF0000},
        {"a child's context made before, still holding the old pixels", true,
         [](win_window *, win_window *child, win_dc *, win_dc **child_dc) { *child_dc = win_get_dc(child); }, 7, 6,
         0x00FF00},
        {"a child's context made before, the top's picture around it", true,
         [](win_window *, win_window *child, win_dc *, win_dc **child_dc) { *child_dc = win_get_dc(child); }, 30, 20,
         0xFF0000},
    };
    for (const whole_case &c : cases) {
        SCOPED_TRACE(c.what);
        win_window *top = win_create("dc-test", "", 0, 0, 0, 40, 30, nullptr);
        win_window *child = win_create("dc-test", "", WIN_STYLE_CHILD, 5, 4, 10, 8, top);
        ASSERT_NE(child, nullptr);
        win_dc *raster = win_window_raster(top);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                win_dc_set_pixel(raster, x, y, 0x00FF00);
        win_dc *child_dc = nullptr;
        if (c.before)
            c.meanwhile(top, child, raster, &child_dc);
        win_dc *dc = win_get_dc(top);
        ASSERT_NE(dc, nullptr);
        win_dc_set_brush_solid(dc, 0xFF0000);
        win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
        win_dc_rectangle(dc, 0, 0, 40, 30);
        win_dc_set_pixel(dc, 1, 1, 0x0000FF);
        if (!c.before)
            c.meanwhile(top, child, raster, &child_dc);
        win_release_dc(top, dc);
        if (child_dc)
            win_release_dc(child, child_dc);
        raster = win_window_raster(top);
        EXPECT_EQ(win_dc_get_pixel(raster, c.x, c.y), c.expected);
        // the raster goes on taking drawings after the hand-over
        win_dc_set_pixel(raster, 39, 29, 0x123456);
        EXPECT_EQ(win_dc_get_pixel(raster, 39, 29), 0x123456u);
        win_destroy(top);
    }
}

// ---- A context's pixels before its first drawing ------------------------------------------

namespace {

constexpr int kFirstWidth = 37, kFirstHeight = 23;

std::vector<uint32_t> every_pixel(const win_dc *dc)
{
    std::vector<uint32_t> out;
    for (int y = 0; y < win_dc_height(dc); ++y)
        for (int x = 0; x < win_dc_width(dc); ++x)
            out.push_back(win_dc_get_pixel(dc, x, y));
    return out;
}

// What the last context of the size did before it was destroyed, whose raster and mask the
// next one of that size takes over.
enum class earlier_context { none, drew_through_its_mask, only_filled };

win_dc *context_after(earlier_context earlier)
{
    if (earlier != earlier_context::none) {
        win_dc *dc = win_dc_create(kFirstWidth, kFirstHeight);
        win_dc_set_brush_solid(dc, 0x000000);
        if (earlier == earlier_context::drew_through_its_mask) {
            win_dc_set_pen(dc, WIN_PS_SOLID, 5, 0x000000);
            win_dc_ellipse(dc, 0, 0, kFirstWidth, kFirstHeight);
        } else {
            win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
            win_dc_rectangle(dc, 0, 0, kFirstWidth, kFirstHeight);
        }
        win_dc_destroy(dc);
    }
    return win_dc_create(kFirstWidth, kFirstHeight);
}

}  // namespace

// A context's first operation finds it white with a clear mask, whether it is new or takes
// over the raster and mask of a context destroyed before it (one that drew black through its
// mask, or one that only filled black and so left no mask): a read, a copy out of it or of it
// sees white, and a first drawing leaves the pixels it would on a context of its own.
TEST(MemoryContexts, AFirstOperationFindsWhitePixelsAndAClearMask)
{
    win_logfont lf{};
    lf.height = -15;
    lf.weight = 400;
    snprintf(lf.face, sizeof lf.face, "Arial");
    win_font *font = win_font_create(&lf, 96);
    ASSERT_NE(font, nullptr);
    struct first_case {
        const char *what;
        // a drawing, or null for a read
        void (*draw)(win_dc *dc, win_font *font);
        // the box the drawing may touch
        int left, top, right, bottom;
    };
    const first_case cases[] = {
        {"reading its pixels", nullptr, 0, 0, 0, 0},
        {"an ellipse", [](win_dc *dc, win_font *) {
             win_dc_set_pen(dc, WIN_PS_SOLID, 1, 0x0000FF);
             win_dc_set_brush_solid(dc, 0x00FF00);
             win_dc_ellipse(dc, 10, 5, 25, 15);
         }, 10, 5, 25, 15},
        {"a one-pixel line", [](win_dc *dc, win_font *) {
             win_dc_set_pen(dc, WIN_PS_SOLID, 1, 0xFF0000);
             win_dc_move_to(dc, 3, 4);
             win_dc_line_to(dc, 20, 11);
         }, 3, 4, 21, 12},
        {"a patterned fill", [](win_dc *dc, win_font *) {
             const uint8_t rows[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
             win_dc_set_brush_pattern(dc, rows);
             win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
             win_dc_rectangle(dc, 6, 6, 18, 14);
         }, 6, 6, 18, 14},
        {"a text", [](win_dc *dc, win_font *font) {
             win_dc_set_bk_mode(dc, WIN_TRANSPARENT);
             win_dc_set_text_colour(dc, 0x000000);
             win_dc_set_clip(dc, 2, 0, 30, kFirstHeight);
             const std::u32string text = U"Wg";
             win_dc_text_out(dc, font, 4, 16, reinterpret_cast<const uint32_t *>(text.data()), text.size(), 0);
         }, 2, 0, 30, kFirstHeight},
    };
    const std::vector<uint32_t> white(size_t(kFirstWidth) * kFirstHeight, 0xFFFFFF);
    // Kept to the end, so that each case's contexts take over only what its own earlier one
    // left.
    std::vector<win_dc *> held;
    for (earlier_context earlier :
         {earlier_context::none, earlier_context::drew_through_its_mask, earlier_context::only_filled})
        for (const first_case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + " after " +
                         (earlier == earlier_context::none                    ? "no earlier context"
                          : earlier == earlier_context::drew_through_its_mask ? "a drawing through the mask"
                                                                              : "a fill"));
            win_dc *dc = context_after(earlier);
            ASSERT_NE(dc, nullptr);
            held.push_back(dc);
            if (!c.draw) {
                EXPECT_EQ(every_pixel(dc), white);
                continue;
            }
            // the same drawing on a context that took nothing over
            win_dc *own = win_dc_create(kFirstWidth, kFirstHeight);
            held.push_back(own);
            c.draw(dc, font);
            c.draw(own, font);
            const std::vector<uint32_t> drawn = every_pixel(dc);
            EXPECT_EQ(drawn, every_pixel(own));
            size_t inked = 0, stray = 0;
            for (int y = 0; y < kFirstHeight; ++y)
                for (int x = 0; x < kFirstWidth; ++x) {
                    const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                    (inside ? inked : stray) += drawn[size_t(y) * kFirstWidth + x] != 0xFFFFFF;
                }
            EXPECT_GT(inked, 0u);
            EXPECT_EQ(stray, 0u);
        }
    for (earlier_context earlier : {earlier_context::drew_through_its_mask, earlier_context::only_filled}) {
        // copied out of, and copied whole, before anything else
        win_dc *dc = context_after(earlier);
        win_dc *target = win_dc_create(kFirstWidth + 4, kFirstHeight + 4);
        win_dc_set_brush_solid(target, 0x000000);
        win_dc_set_pen(target, WIN_PS_NULL, 0, 0);
        win_dc_rectangle(target, 0, 0, kFirstWidth + 4, kFirstHeight + 4);
        win_dc_blt(target, 2, 2, kFirstWidth, kFirstHeight, dc, 0, 0, WIN_R2_COPYPEN);
        EXPECT_EQ(win_dc_get_pixel(target, 1, 1), 0x000000u);
        EXPECT_EQ(win_dc_get_pixel(target, kFirstWidth + 2, kFirstHeight + 2), 0x000000u);
        for (int y = 0; y < kFirstHeight; ++y)
            for (int x = 0; x < kFirstWidth; ++x)
                ASSERT_EQ(win_dc_get_pixel(target, x + 2, y + 2), 0xFFFFFFu) << x << "," << y;
        win_dc *again = context_after(earlier);
        win_dc *copy = win_dc_copy(again);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(every_pixel(copy), white);
        EXPECT_EQ(every_pixel(again), white);
        held.insert(held.end(), {dc, target, again, copy});
    }
    for (win_dc *dc : held)
        win_dc_destroy(dc);
    win_font_destroy(font);
}

// A top-level window nothing has drawn on yet: its child's context reads it white, and a
// context filling the whole window hands its picture over to the raster at its release.
TEST(MemoryContexts, AWindowNothingDrewOnIsWhiteAndTakesAWholeContextsPicture)
{
    win_register_class("first-test", win_default_proc);
    win_window *top = win_create("first-test", "", 0, 0, 0, 40, 30, nullptr);
    win_window *child = win_create("first-test", "", WIN_STYLE_CHILD, 5, 4, 10, 8, top);
    ASSERT_NE(child, nullptr);
    win_dc *child_dc = win_get_dc(child);
    ASSERT_NE(child_dc, nullptr);
    EXPECT_EQ(every_pixel(child_dc), std::vector<uint32_t>(80, 0xFFFFFF));
    win_release_dc(child, child_dc);

    win_window *other = win_create("first-test", "", 0, 0, 0, 40, 30, nullptr);
    win_dc *dc = win_get_dc(other);
    ASSERT_NE(dc, nullptr);
    win_dc_set_brush_solid(dc, 0xFF0000);
    win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
    win_dc_rectangle(dc, 0, 0, 40, 30);
    win_release_dc(other, dc);
    EXPECT_EQ(every_pixel(win_window_raster(other)), std::vector<uint32_t>(1200, 0xFF0000));
    win_destroy(other);
    win_destroy(top);
}

// ---- Update regions and paints ------------------------------------------------------------

namespace {

int g_erase_requests = 0;
intptr_t g_erase_answer = 0;

intptr_t erase_counting_proc(win_window *, uint32_t message, uintptr_t, intptr_t)
{
    if (message == WIN_ERASEBKGND) {
        ++g_erase_requests;
        return g_erase_answer;
    }
    return 0;
}

struct area {
    int left, top, right, bottom;
};

// A shown top-level window of 40 x 30 with nothing invalid and a white raster.
win_window *painted_window()
{
    win_register_class("paint-test", erase_counting_proc);
    win_window *window = win_create("paint-test", "", WIN_STYLE_VISIBLE, 0, 0, 40, 30, nullptr);
    win_validate(window);
    g_erase_requests = 0;
    return window;
}

}  // namespace

// What is invalidated gathers in the window's update region, inside the client area; a paint
// draws only there, empties it and bounds it by its rectangle; validating takes areas out.
TEST_F(WindowSystem, TheUpdateRegionHoldsWhatIsInvalidAndBoundsThePaint)
{
    struct step {
        std::vector<area> invalid;
        std::vector<area> valid;
        int kind;
        area bounds;
    } steps[] = {
        {{}, {}, WIN_NULLREGION, {0, 0, 0, 0}},
        {{{2, 2, 6, 6}}, {}, WIN_SIMPLEREGION, {2, 2, 6, 6}},
        {{{2, 2, 6, 6}, {20, 10, 30, 20}}, {}, WIN_COMPLEXREGION, {2, 2, 30, 20}},
        {{{2, 2, 6, 6}, {4, 4, 8, 8}}, {}, WIN_COMPLEXREGION, {2, 2, 8, 8}},
        {{{-5, -5, 3, 3}, {35, 25, 60, 60}}, {}, WIN_COMPLEXREGION, {0, 0, 40, 30}},
        {{{50, 50, 60, 60}, {10, 10, 10, 20}}, {}, WIN_NULLREGION, {0, 0, 0, 0}},
        {{{0, 0, 40, 30}}, {{0, 0, 40, 10}}, WIN_SIMPLEREGION, {0, 10, 40, 30}},
        {{{0, 0, 10, 10}}, {{0, 0, 10, 10}}, WIN_NULLREGION, {0, 0, 0, 0}},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const step &s = steps[i];
        win_window *window = painted_window();
        ASSERT_NE(window, nullptr);
        for (const area &a : s.invalid)
            win_invalidate_rect(window, a.left, a.top, a.right, a.bottom, 0);
        for (const area &a : s.valid)
            win_validate_rect(window, a.left, a.top, a.right, a.bottom);
        win_region *update = win_region_create(0, 0, 0, 0);
        EXPECT_EQ(win_get_update_region(window, update), s.kind) << i;
        win_msg msg{};
        EXPECT_EQ(win_peek(&msg, WIN_PAINT, WIN_PAINT, 0), s.kind == WIN_NULLREGION ? 0 : 1) << i;

        win_paint paint;
        win_dc *dc = win_begin_paint(window, &paint);
        ASSERT_NE(dc, nullptr) << i;
        EXPECT_EQ(paint.left, s.bounds.left) << i;
        EXPECT_EQ(paint.top, s.bounds.top) << i;
        EXPECT_EQ(paint.right, s.bounds.right) << i;
        EXPECT_EQ(paint.bottom, s.bounds.bottom) << i;
        EXPECT_EQ(win_needs_paint(window), 0) << i << ": the paint validates";
        win_dc_set_pen(dc, WIN_PS_NULL, 1, 0);
        win_dc_set_brush_solid(dc, 0x000000);
        win_dc_rectangle(dc, 0, 0, 41, 31);
        win_end_paint(window, &paint);
        win_dc *raster = win_window_raster(window);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(win_dc_get_pixel(raster, x, y), win_region_contains(update, x, y) ? 0x000000u : 0xFFFFFFu)
                    << i << ": " << x << "," << y;
        EXPECT_EQ(g_erase_requests, 0) << i << ": nothing asked for erasing";
        win_region_delete(update);
        win_destroy(window);
    }
}

// A window that leaves its paint to the default procedure (the document frame's client area
// does) is valid after it, so the message posted behind the paint is the next one taken.
TEST_F(WindowSystem, TheDefaultProcedureTakesThePaintAndWhatWasPostedComesNext)
{
    win_register_class("default-painted", win_default_proc);
    win_window *window = win_create("default-painted", "", WIN_STYLE_VISIBLE, 0, 0, 40, 30, nullptr);
    ASSERT_NE(window, nullptr);
    win_validate(window);
    // A resize uncovers rows; they are what the default procedure has to take.
    win_move(window, 0, 0, 40, 50);
    ASSERT_EQ(win_needs_paint(window), 1);
    ASSERT_EQ(win_post(window, WIN_USER + 7, 0, 0), 0);
    win_msg msg{};
    std::vector<uint32_t> taken;
    for (int i = 0; i < 4 && win_peek(&msg, 0, 0, 1); ++i) {
        taken.push_back(msg.message);
        win_dispatch(&msg);
    }
    EXPECT_EQ(win_needs_paint(window), 0);
    EXPECT_EQ(std::count(taken.begin(), taken.end(), uint32_t(WIN_PAINT)), 1);
    EXPECT_EQ(std::count(taken.begin(), taken.end(), uint32_t(WIN_USER + 7)), 1);
    win_destroy(window);
}

// An area invalidated for erasing has the window asked to erase once, at the start of its
// paint, on the paint's own context; the paint remembers when the window left it unerased.
TEST_F(WindowSystem, ThePaintAsksForTheEraseOnce)
{
    for (intptr_t answer : {0, 1}) {
        g_erase_answer = answer;
        win_window *window = painted_window();
        win_invalidate_rect(window, 1, 1, 5, 5, 0);
        win_invalidate_rect(window, 10, 10, 12, 12, WIN_INVALIDATE_ERASE);
        win_paint paint;
        ASSERT_NE(win_begin_paint(window, &paint), nullptr);
        EXPECT_EQ(g_erase_requests, 1);
        EXPECT_EQ(paint.erase, answer ? 0 : 1);
        win_end_paint(window, &paint);
        ASSERT_NE(win_begin_paint(window, &paint), nullptr);
        EXPECT_EQ(g_erase_requests, 1) << "the erase went with the area it was asked for";
        win_end_paint(window, &paint);
        win_invalidate(window);
        ASSERT_NE(win_begin_paint(window, &paint), nullptr);
        EXPECT_EQ(g_erase_requests, 2) << "a whole invalidation erases";
        win_end_paint(window, &paint);
        win_destroy(window);
    }
    g_erase_answer = 0;
}

// With the children flag an area reaches every descendant in its own coordinates; without
// it the children stay valid.
TEST_F(WindowSystem, InvalidatingWithChildrenReachesThemAtTheirPlaces)
{
    win_window *top = painted_window();
    win_window *child = win_create("paint-test", "", WIN_STYLE_CHILD | WIN_STYLE_VISIBLE, 10, 5, 20, 20, top);
    win_window *grandchild = win_create("paint-test", "", WIN_STYLE_CHILD | WIN_STYLE_VISIBLE, 2, 2, 5, 5, child);
    win_validate(child);
    win_validate(grandchild);
    win_invalidate_rect(top, 0, 0, 14, 9, 0);
    EXPECT_EQ(win_needs_paint(child), 0);
    win_invalidate_rect(top, 0, 0, 14, 9, WIN_INVALIDATE_CHILDREN);
    win_region *update = win_region_create(0, 0, 0, 0);
    win_region *expected = win_region_create(0, 0, 4, 4);
    ASSERT_EQ(win_get_update_region(child, update), WIN_SIMPLEREGION);
    EXPECT_EQ(win_region_equal(update, expected), 1);
    win_region_set_rect(expected, 0, 0, 2, 2);
    ASSERT_EQ(win_get_update_region(grandchild, update), WIN_SIMPLEREGION);
    EXPECT_EQ(win_region_equal(update, expected), 1);
    win_region_delete(update);
    win_region_delete(expected);
    win_destroy(top);
}

// Scrolling moves the pixels inside the area, carries what was invalid there along, and leaves
// what the move uncovered invalid, to be erased; nothing outside the area changes.
TEST_F(WindowSystem, ScrollingMovesPixelsAndInvalidatesWhatItUncovers)
{
    struct scroll_case {
        int dx, dy;
        const int *clip;
        area uncovered;
    };
    static const int band[4] = {0, 10, 40, 20};
    const scroll_case cases[] = {
        {5, 0, nullptr, {0, 0, 5, 30}},
        {0, -4, nullptr, {0, 26, 40, 30}},
        {-3, 0, band, {37, 10, 40, 20}},
    };
    for (const scroll_case &c : cases) {
        win_window *window = painted_window();
        win_dc *raster = win_window_raster(window);
        // a column of marks: x = 20 in every row; and one invalid pixel at (21, 15)
        for (int y = 0; y < 30; ++y)
            win_dc_set_pixel(raster, 20, y, 0x0000FF);
        win_invalidate_rect(window, 21, 15, 22, 16, 0);
        int kind = win_scroll(window, c.dx, c.dy, c.clip);
        EXPECT_EQ(kind, WIN_SIMPLEREGION);
        // Inside the area a pixel comes from (x - dx, y - dy) when that lies inside it too;
        // everywhere else, the uncovered part included until it is erased, pixels stay.
        int top = c.clip ? c.clip[1] : 0, bottom = c.clip ? c.clip[3] : 30;
        auto before = [](int x) { return x == 20 ? 0x0000FFu : 0xFFFFFFu; };
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 40; ++x) {
                int sx = x - c.dx, sy = y - c.dy;
                bool moved = y >= top && y < bottom && sy >= top && sy < bottom && sx >= 0 && sx < 40;
                ASSERT_EQ(win_dc_get_pixel(raster, x, y), moved ? before(sx) : before(x))
                    << c.dx << "," << c.dy << " at " << x << "," << y;
            }
        }
        win_region *update = win_region_create(0, 0, 0, 0);
        win_region *expected = win_region_create(c.uncovered.left, c.uncovered.top, c.uncovered.right,
                                                 c.uncovered.bottom);
        win_region *carried = win_region_create(21 + c.dx, 15 + c.dy, 22 + c.dx, 16 + c.dy);
        win_region_combine(expected, expected, carried, WIN_RGN_OR);
        win_get_update_region(window, update);
        EXPECT_EQ(win_region_equal(update, expected), 1) << c.dx << "," << c.dy;
        win_paint paint;
        win_begin_paint(window, &paint);
        EXPECT_EQ(g_erase_requests, 1) << "the uncovered area is erased";
        win_end_paint(window, &paint);
        win_region_delete(update);
        win_region_delete(expected);
        win_region_delete(carried);
        win_destroy(window);
    }
}

// A press in an edit control holds the mouse until the release, and the selection runs from
// where the press was to where the pointer went.
TEST_F(WindowSystem, AnEditControlSelectsWhatThePointerIsDraggedOver)
{
    win_register_system_controls();
    win_window *top = win_create("test_logging", "top", 0, 0, 0, 300, 100, nullptr);
    win_window *edit = win_create("edit", "abcdefghij", WIN_STYLE_CHILD | WIN_STYLE_VISIBLE, 10, 10, 200, 24, top);
    ASSERT_TRUE(top && edit);
    auto selection = [&] {
        for (win_msg msg; win_peek(&msg, 0, 0, 1);)
            win_dispatch(&msg);
        int32_t from = -1, to = -1;
        win_send(edit, WIN_EM_GETSEL, reinterpret_cast<uintptr_t>(&from), reinterpret_cast<intptr_t>(&to));
        return std::pair{from, to};
    };
    win_mouse_input(edit, WIN_LBUTTONDOWN, 2, 5);
    EXPECT_EQ(selection(), (std::pair{0, 0}));
    EXPECT_EQ(win_get_capture(), edit);
    win_mouse_input(edit, WIN_MOUSEMOVE, 400, 5);   // past the end of the text
    EXPECT_EQ(selection(), (std::pair{0, 10}));
    win_mouse_input(edit, WIN_MOUSEMOVE, 2, 5);
    EXPECT_EQ(selection(), (std::pair{0, 0}));
    win_mouse_input(edit, WIN_LBUTTONUP, 400, 5);
    EXPECT_EQ(selection(), (std::pair{0, 10}));
    EXPECT_EQ(win_get_capture(), nullptr);
    win_mouse_input(edit, WIN_MOUSEMOVE, 2, 5);
    EXPECT_EQ(selection(), (std::pair{0, 10})) << "the released pointer selects nothing";
    win_destroy(top);
}

// A click in a control of several lines lands on the line under the pointer, counted from the
// first line shown, and a double click there selects that line's word, not one of the first
// line's.
TEST_F(WindowSystem, AClickInAMultiLineEditLandsOnTheLineUnderThePointer)
{
    win_register_system_controls();
    win_window *top = win_create("test_logging", "top", 0, 0, 0, 300, 200, nullptr);
    win_window *edit = win_create("edit", "alpha one\r\nbeta two\r\ngamma three\r\ndelta",
                                  WIN_STYLE_CHILD | WIN_STYLE_VISIBLE | WIN_ES_MULTILINE | WIN_ES_AUTOHSCROLL, 10,
                                  10, 200, 150, top);
    ASSERT_TRUE(top && edit);
    auto selection = [&] {
        for (win_msg msg; win_peek(&msg, 0, 0, 1);)
            win_dispatch(&msg);
        int32_t from = -1, to = -1;
        win_send(edit, WIN_EM_GETSEL, reinterpret_cast<uintptr_t>(&from), reinterpret_cast<intptr_t>(&to));
        return std::pair{from, to};
    };
    ASSERT_EQ(win_send(edit, WIN_EM_GETLINECOUNT, 0, 0), 4);
    int32_t gamma = int32_t(std::string("alpha one\r\nbeta two\r\n").size());
    // The line height the control paints with: the third line's top is 2 + 2 rows.
    int height = 0;
    for (int y = 2; y < 150 && !height; ++y) {
        win_mouse_input(edit, WIN_LBUTTONDOWN, 2, y);
        win_mouse_input(edit, WIN_LBUTTONUP, 2, y);
        if (selection().first != 0)
            height = y - 2;
    }
    ASSERT_GT(height, 0) << "a click below the first line leaves it";
    win_mouse_input(edit, WIN_LBUTTONDOWN, 2, 2 + 2 * height + height / 2);
    win_mouse_input(edit, WIN_LBUTTONUP, 2, 2 + 2 * height + height / 2);
    EXPECT_EQ(selection(), (std::pair{gamma, gamma}));
    win_mouse_input(edit, WIN_LBUTTONDBLCLK, 400, 2 + 2 * height + height / 2);
    EXPECT_EQ(selection(), (std::pair{gamma + 6, gamma + 11})) << "\"three\", the end of the third line";
    win_mouse_input(edit, WIN_LBUTTONUP, 400, 2 + 2 * height + height / 2);
    win_mouse_input(edit, WIN_LBUTTONDOWN, 2, 140);  // below the last line: on the last line
    win_mouse_input(edit, WIN_LBUTTONUP, 2, 140);
    const int32_t delta = gamma + int32_t(std::string("gamma three\r\n").size());
    EXPECT_EQ(selection(), (std::pair{delta, delta}));
    win_destroy(top);
}

// Home and End keep to the caret's line in a multi-line edit, and go to the text's start and end
// with Ctrl held, as they always do in a single-line edit.
TEST_F(WindowSystem, HomeAndEndKeepToTheCaretsLineInAMultiLineEdit)
{
    win_register_system_controls();
    win_window *top = win_create("test_logging", "top", 0, 0, 0, 300, 200, nullptr);
    const std::string text = "alpha one\r\nbeta two\r\ngamma";
    win_window *lines = win_create("edit", text.c_str(), WIN_STYLE_CHILD | WIN_STYLE_VISIBLE | WIN_ES_MULTILINE, 10,
                                   10, 200, 150, top);
    win_window *single = win_create("edit", "alpha one", WIN_STYLE_CHILD | WIN_STYLE_VISIBLE, 10, 170, 200, 20, top);
    ASSERT_TRUE(top && lines && single);
    const int32_t beta = int32_t(std::string("alpha one\r\n").size()), length = int32_t(text.size());
    struct {
        win_window *edit;
        int32_t from;
        bool ctrl;
        uint32_t key;
        int32_t caret;
    } cases[] = {
        {lines, beta + 2, false, 0x23, beta + 8},   // End: the end of "beta two"
        {lines, beta + 2, false, 0x24, beta},       // Home: its start
        {lines, 3, false, 0x23, 9},                 // End on the first line
        {lines, beta + 2, true, 0x23, length},      // Ctrl+End: the end of the text
        {lines, beta + 2, true, 0x24, 0},           // Ctrl+Home: its start
        {single, 3, false, 0x23, 9},
        {single, 3, false, 0x24, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + (c.ctrl ? " with Ctrl" : "") + " from " + std::to_string(c.from));
        win_send(c.edit, WIN_EM_SETSEL, uintptr_t(c.from), c.from);
        win_set_focus(c.edit);
        auto dispatch = [] {
            for (win_msg msg; win_peek(&msg, 0, 0, 1);)
                win_dispatch(&msg);
        };
        if (c.ctrl)
            win_key_input(WIN_KEYDOWN, 0x11, 0);
        win_key_input(WIN_KEYDOWN, c.key, 0);
        dispatch();
        win_key_input(WIN_KEYUP, c.key, 0);
        if (c.ctrl)
            win_key_input(WIN_KEYUP, 0x11, 0);
        dispatch();
        int32_t from = -1, to = -1;
        win_send(c.edit, WIN_EM_GETSEL, reinterpret_cast<uintptr_t>(&from), reinterpret_cast<intptr_t>(&to));
        EXPECT_EQ(from, c.caret);
        EXPECT_EQ(to, c.caret);
    }
    win_destroy(top);
}

// An open drop-down list lies above the controls it covers, so that it paints over them and the
// display's clicks on it are the box's; closed, the box is back in its place among its
// siblings, which is the dialog's tab order.
TEST_F(WindowSystem, AnOpenComboListLiesAboveTheControlsUnderItUntilItCloses)
{
    win_register_system_controls();
    win_window *top = win_create("test_logging", "top", 0, 0, 0, 300, 200, nullptr);
    win_window *first = win_create("edit", "", WIN_STYLE_CHILD | WIN_STYLE_VISIBLE, 10, 0, 150, 18, top);
    win_window *box = win_create("combobox", "", WIN_STYLE_CHILD | WIN_STYLE_VISIBLE | WIN_CBS_DROPDOWNLIST, 10, 20,
                                 150, 120, top);
    win_window *below = win_create("edit", "", WIN_STYLE_CHILD | WIN_STYLE_VISIBLE, 10, 60, 150, 24, top);
    ASSERT_TRUE(top && first && box && below);
    const auto order = [&] {
        std::vector<win_window *> children;
        for (win_window *child = win_first_child(top); child; child = win_next_sibling(child)) children.push_back(child);
        return children;
    };
    win_send(box, WIN_CB_SHOWDROPDOWN, 1, 0);
    EXPECT_EQ(order(), (std::vector<win_window *>{first, below, box})) << "the open list on top";
    win_send(box, WIN_CB_SHOWDROPDOWN, 0, 0);
    EXPECT_EQ(order(), (std::vector<win_window *>{first, box, below})) << "back in its place";
    win_destroy(top);
}

// A drop-down list that closes leaves its area to what lies under it: the parent (whole) and
// the controls there are painted again, else the list stays on the screen over them.
TEST_F(WindowSystem, AClosedComboListHandsItsAreaBackToWhatIsUnderIt)
{
    win_register_system_controls();
    win_window *top = win_create("test_logging", "top", 0, 0, 0, 300, 200, nullptr);
    win_window *box = win_create("combobox", "", WIN_STYLE_CHILD | WIN_STYLE_VISIBLE | WIN_CBS_DROPDOWNLIST, 10, 20,
                                 150, 120, top);
    win_window *below = win_create("edit", "", WIN_STYLE_CHILD | WIN_STYLE_VISIBLE, 10, 60, 150, 24, top);
    ASSERT_TRUE(top && box && below);
    for (const char *item : {"Screen", "File", "Printer"})
        win_send(box, WIN_CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(item));
    const int field = int(win_send(box, WIN_CB_GETITEMHEIGHT, uintptr_t(-1), 0));
    win_send(box, WIN_CB_SHOWDROPDOWN, 1, 0);
    for (win_msg msg; win_peek(&msg, 0, 0, 1);)
        win_dispatch(&msg);
    win_validate(top);
    win_validate(below);
    win_send(box, WIN_CB_SHOWDROPDOWN, 0, 0);
    win_region *update = win_region_create(0, 0, 0, 0);
    win_get_update_region(top, update);
    EXPECT_EQ(win_region_contains(update, 20, 20 + field + 5), 1) << "the parent under the list";
    EXPECT_EQ(win_region_contains(update, 20, 20 + 115), 1);
    EXPECT_EQ(win_region_contains(update, 290, 190), 1) << "the parent whole, for views that erase it whole";
    EXPECT_EQ(win_needs_paint(below), 1) << "the control the list covered";
    win_region_delete(update);
    win_destroy(top);
}

namespace {

std::vector<std::pair<win_window *, intptr_t>> g_context_requests;

intptr_t holder_proc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (message == WIN_CONTEXTMENU) {
        g_context_requests.push_back({reinterpret_cast<win_window *>(wparam), lparam});
        return 0;
    }
    return win_default_proc(window, message, wparam, lparam);
}

}  // namespace

// A right click on any of the system's controls asks the window holding it for the context
// menu of that control, at the click's place on the screen, as any window's click does.
TEST_F(WindowSystem, ARightClickOnAControlAsksItsHolderForTheContextMenu)
{
    win_register_system_controls();
    win_register_class("test_holder", holder_proc);
    win_window *top = win_create("test_holder", "holder", WIN_STYLE_VISIBLE, 50, 40, 400, 300, nullptr);
    for (const char *kind : {"button", "static", "scrollbar", "listbox", "edit", "combobox"}) {
        g_context_requests.clear();
        win_window *control = win_create(kind, "", WIN_STYLE_CHILD | WIN_STYLE_VISIBLE, 10, 20, 120, 24, top);
        ASSERT_NE(control, nullptr) << kind;
        win_send(control, WIN_RBUTTONUP, 0, (5 << 16) | 7);
        int x = 7, y = 5;
        win_client_to_screen(control, &x, &y);
        ASSERT_EQ(g_context_requests.size(), 1u) << kind;
        EXPECT_EQ(g_context_requests[0].first, control) << kind;
        EXPECT_EQ(g_context_requests[0].second, intptr_t((uint32_t(y) << 16) | uint32_t(x))) << kind;
        win_destroy(control);
    }
    win_destroy(top);
}

// The coarse clock is the thread's clock read at the last tick: on real time it follows the
// fine clock a few milliseconds behind at most; on the manual clock it is that clock.
TEST(CoarseClock, FollowsTheThreadsClockOnRealTimeAndOnTheManualClock)
{
    std::thread([] {
        const uint32_t fine = win_clock();
        const uint32_t coarse = win_clock_coarse();
        EXPECT_LE(coarse, fine + 1);
        EXPECT_LE(fine - std::min(fine, coarse), 20u);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        EXPECT_GE(win_clock_coarse() - coarse, 40u);
        win_use_manual_clock();
        win_advance_clock(250);
        EXPECT_EQ(win_clock_coarse(), win_clock());
    }).join();
}
