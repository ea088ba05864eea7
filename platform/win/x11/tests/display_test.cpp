// The window system on a real X server (the test's own Xvfb): what a window shows is its
// raster pixel for pixel, as ImageMagick's screenshot sees it, and keys, clicks and moves made
// with xdotool reach the toolkit as the same messages synthetic input gives.
#include "win.h"
#include "selection_data.h"
#include "win_controls.h"
#include "win_dc.h"
#include "win_dialogs.h"
#include "win_font.h"
#include "win_menu.h"

#include "run_command.h"
#include "settle_loop.h"
#include "temporary_folder.h"
#include "wait_until.h"
#include "window_manager.h"
#include "xvfb_server.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <atomic>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

struct seen {
    win_window *window;
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
    bool operator==(const seen &o) const
    {
        return std::tie(window, message, wparam, lparam) == std::tie(o.window, o.message, o.wparam, o.lparam);
    }
};
std::vector<seen> g_seen;   // windows of two threads record here: under g_seen_lock
std::mutex g_seen_lock;
bool g_focus_on_activate = true;
bool g_capture_on_press = false;

bool recorded(uint32_t message)
{
    return (message >= WIN_KEYDOWN && message <= WIN_KEYLAST) || (message >= WIN_MOUSEMOVE && message <= WIN_MOUSELAST) ||
           message == WIN_ACTIVATE || message == WIN_SIZE || message == WIN_CLOSE || message == WIN_CONTEXTMENU ||
           message == WIN_COMMAND || message == WIN_MENUSELECT;
}

// A known picture: fills, lines of several widths, text and a bitmap, over the whole client area.
void draw_picture(win_dc *dc, int width, int height)
{
    win_dc_set_pen(dc, WIN_PS_SOLID, 1, 0x000000);
    win_dc_set_brush_solid(dc, 0xE0F0FF);
    win_dc_rectangle(dc, 0, 0, width, height);
    win_dc_set_brush_solid(dc, 0x2040C0);
    win_dc_rectangle(dc, 10, 10, 120, 80);
    win_dc_set_pen(dc, WIN_PS_SOLID, 3, 0x00A000);
    win_dc_move_to(dc, 0, height - 1);
    win_dc_line_to(dc, width - 1, 0);
    win_dc_set_pen(dc, WIN_PS_SOLID, 1, 0xC00000);
    win_dc_ellipse(dc, 140, 20, 260, 110);
    win_logfont lf{};
    lf.height = -16;
    std::snprintf(lf.face, sizeof lf.face, "Liberation Sans");
    if (win_font *font = win_font_create(&lf, 96)) {
        const uint32_t text[] = {'S', 'h', 'o', 'w', 'n', ' ', 0xE9, '!'};
        win_dc_set_text_colour(dc, 0x101010);
        win_dc_set_bk_mode(dc, WIN_TRANSPARENT);
        win_dc_text_out(dc, font, 20, 140, text, 8, 0);
        win_font_destroy(font);
    }
    if (win_dc *bitmap = win_dc_create(32, 32)) {
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                win_dc_set_pixel(bitmap, x, y, ((x ^ y) & 4) ? 0xFF8000 : 0x004080);
        win_dc_blt(dc, 300, 30, 32, 32, bitmap, 0, 0, 13);
        win_dc_destroy(bitmap);
    }
}

intptr_t test_proc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (recorded(message)) {
        std::lock_guard<std::mutex> hold(g_seen_lock);
        g_seen.push_back({window, message, wparam, lparam});
    }
    switch (message) {
    case WIN_PAINT: {
        win_paint paint;
        if (win_dc *dc = win_begin_paint(window, &paint)) {
            int x, y, width, height;
            win_get_rect(window, &x, &y, &width, &height);
            draw_picture(dc, width, height);
            win_end_paint(window, &paint);
        }
        return 0;
    }
    case WIN_ACTIVATE:
        if (wparam && g_focus_on_activate)
            win_set_focus(window);
        return 0;
    case WIN_LBUTTONDOWN:
        if (g_capture_on_press)
            win_set_capture(window);
        return 0;
    case WIN_LBUTTONUP:
        if (g_capture_on_press)
            win_release_capture();
        return 0;
    default:
        return win_default_proc(window, message, wparam, lparam);
    }
}

// Runs the loop until nothing is left, shows what was drawn, and again until the condition
// holds or `seconds` passed (the server's answers come in their own time, later on a loaded
// machine: the bound is for a test that fails, not a pace).
bool run_until(const std::function<bool()> &done, int seconds = 30)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        win_msg msg;
        while (win_peek(&msg, 0, 0, 1))
            win_dispatch(&msg);
        win_display_flush();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Runs the loop until it has taken in what the server owes it (the events xdotool made come
// after a round trip, a mapped window's exposes later still): the loop answers the idle ping
// only once nothing of that is left.
void settle()
{
    EXPECT_TRUE(settle_loop([] {
        run_until([] { return true; });
        win_answer_pings();
    })) << "the display did not settle";
}

std::string x_id(const char *title)
{
    std::string out = run_command(std::string("xdotool search --name '^") + title + "$' 2>/dev/null");
    return out.substr(0, out.find('\n'));
}

class Display : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(test_display().error, "");
        win_register_class("display_test", test_proc);
        g_seen.clear();
        g_focus_on_activate = true;
        g_capture_on_press = false;
    }
    void TearDown() override
    {
        for (win_window *w : made)
            win_destroy(w);
        settle();
    }
    win_window *make(const char *title, int x, int y, int width, int height)
    {
        win_window *w = win_create("display_test", title, 0, x, y, width, height, nullptr);
        made.push_back(w);
        win_show(w, 1);
        return w;
    }
    // How many pixels of the window on the screen differ from its raster (the client area,
    // below a strip of `strip` rows).
    long differing_pixels(win_window *window, const char *title, int strip = 0)
    {
        std::string id = x_id(title);
        EXPECT_NE(id, "");
        std::string raster = (folder.path() / "raster.png").string(), shot = (folder.path() / "shot.png").string();
        EXPECT_EQ(win_dc_write_png(win_window_raster(window), raster.c_str()), 0);
        int status = 0;
        run_command("import -window " + id + " png:" + shot, &status);
        EXPECT_EQ(status, 0);
        if (strip) {
            int x, y, width, height;
            win_get_rect(window, &x, &y, &width, &height);
            run_command("convert " + shot + " -crop " + std::to_string(width) + "x" + std::to_string(height) + "+0+" +
                        std::to_string(strip) + " +repage " + shot);
        }
        std::string ae = run_command("compare -metric AE " + raster + " " + shot + " null: 2>&1");
        // compare prints the count alone; anything else (sizes differ, no file) is its complaint
        if (ae.empty() || ae.find_first_not_of("0123456789.e+") != std::string::npos) {
            ADD_FAILURE() << ae;
            return -1;
        }
        if (const char *keep = std::getenv("DISPLAY_TEST_SHOT"))
            run_command("cp " + shot + " " + keep + "; cp " + raster + " " + keep + ".raster.png");
        return std::atol(ae.c_str());
    }
    std::vector<win_window *> made;
    TemporaryFolder folder;
};

// The choice of display, made by each run of the probe program: the setting, the server named
// by DISPLAY, and the program's own wish to stay headless.
TEST_F(Display, ChoiceFollowsTheSettingTheServerAndTheProgram)
{
    const std::string server = test_display().name;
    struct choice_case {
        const char *setting;      // WIN_DISPLAY, null for unset
        std::string display;      // DISPLAY, empty for unset
        const char *argument;
        const char *out;          // what the probe prints
        bool complains;           // a line on standard error
    } cases[] = {
        {"x11", server, "", "window=1 display=1", false},
        {nullptr, server, "", "window=1 display=1", false},
        {nullptr, server, "headless", "window=1 display=0", false},
        {"headless", server, "", "window=1 display=0", false},
        {nullptr, "", "", "window=1 display=0", false},
        // no server there: asked for, the window system cannot start; only found, it stays headless
        {"x11", ":4095", "", "window=0 display=0", true},
        {nullptr, ":4095", "", "window=1 display=0", true},
    };
    for (const choice_case &c : cases) {
        SCOPED_TRACE(std::string(c.setting ? c.setting : "(unset)") + " " + c.display + " " + c.argument);
        std::string env = "env -u WIN_DISPLAY -u DISPLAY ";
        if (c.setting)
            env += std::string("WIN_DISPLAY=") + c.setting + " ";
        if (!c.display.empty())
            env += "DISPLAY=" + c.display + " ";
        std::string err = (folder.path() / "err").string();
        std::string out = run_command(env + DISPLAY_PROBE + std::string(" ") + c.argument + " 2>" + err);
        EXPECT_EQ(out, std::string(c.out) + "\n");
        std::string complaint = run_command("cat " + err + " | grep -v '^==' | grep -c 'win: '");
        EXPECT_EQ(complaint, c.complains ? "1\n" : "0\n");
    }
}

TEST_F(Display, WindowShowsItsRasterAfterCoverAndResize)
{
    win_window *w = make("picture", 50, 40, 500, 360);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(run_until([&] { return !win_needs_paint(w); }));
    settle();
    EXPECT_EQ(differing_pixels(w, "picture"), 0);

    // Another window over it and gone again: the uncovered part comes back from the raster.
    win_window *cover = make("cover", 100, 100, 300, 200);
    settle();
    win_destroy(cover);
    made.pop_back();
    settle();
    EXPECT_EQ(differing_pixels(w, "picture"), 0);

    // Resized from outside: WIN_SIZE with the new size, and the new area painted.
    g_seen.clear();
    run_command("xdotool windowsize " + x_id("picture") + " 400 300");
    ASSERT_TRUE(run_until([&] {
        int x, y, width, height;
        win_get_rect(w, &x, &y, &width, &height);
        return width == 400 && height == 300 && !win_needs_paint(w);
    }));
    settle();
    bool sized = false;
    for (const seen &s : g_seen)
        sized |= s.message == WIN_SIZE && s.lparam == ((300 << 16) | 400);
    EXPECT_TRUE(sized);
    EXPECT_EQ(differing_pixels(w, "picture"), 0);
}

// The shared memory segments this process holds now (the server lets go of one when told).
int attached_segments()
{
    FILE *list = std::fopen("/proc/sysvipc/shm", "r");
    if (!list)
        return -1;
    int count = 0;
    char line[512];
    const std::string own = std::to_string(getpid());
    while (std::fgets(line, sizeof line, list)) {
        // key shmid perms size cpid lpid nattch ...: those this process made
        char cpid[32] = {};
        if (std::sscanf(line, "%*s %*s %*s %*s %31s", cpid) == 1 && own == cpid)
            ++count;
    }
    std::fclose(list);
    return count;
}

// A part of the window changed in every way the window system allows: each time the screen
// equals the raster, though only the changed part goes to the server.
TEST_F(Display, EveryWayOfDrawingReachesTheScreen)
{
    win_window *w = make("parts", 60, 50, 420, 300);
    ASSERT_TRUE(run_until([&] { return !win_needs_paint(w); }));
    win_window *child = win_create("display_test", "child", 0, 200, 150, 120, 90, w);
    win_show(child, 1);
    ASSERT_TRUE(run_until([&] { return !win_needs_paint(child); }));
    settle();
    ASSERT_EQ(differing_pixels(w, "parts"), 0);
    auto fill = [](win_dc *dc, uint32_t colour, int left, int top, int right, int bottom) {
        win_dc_set_brush_solid(dc, colour);
        win_dc_rectangle(dc, left, top, right, bottom);
    };
    struct drawing {
        const char *how;
        std::function<void()> draw;
    } drawings[] = {
        {"a context of the whole window drawing a corner",
         [&] {
             win_dc *dc = win_get_dc(w);
             fill(dc, 0x3050A0, 5, 5, 60, 40);
             win_release_dc(w, dc);
         }},
        {"a child's context",
         [&] {
             win_dc *dc = win_get_dc(child);
             fill(dc, 0x10C010, 0, 0, 50, 50);
             win_release_dc(child, dc);
         }},
        {"two whole-window contexts at once",
         [&] {
             win_dc *first = win_get_dc(w), *second = win_get_dc(w);
             fill(first, 0x0000FF, 0, 0, 420, 300);
             fill(second, 0xFF00FF, 100, 100, 150, 150);
             win_release_dc(w, first);
             win_release_dc(w, second);
         }},
        {"whole-window paints one after another, shown once",
         [&] {
             for (uint32_t colour : {0x808080u, 0x00FFFFu, 0x202020u}) {
                 win_dc *dc = win_get_dc(w);
                 fill(dc, colour, 0, 0, 420, 300);
                 fill(dc, colour ^ 0xFFFFFF, 300, 10, 400, 60);
                 win_release_dc(w, dc);
             }
         }},
        {"straight on the raster", [&] { fill(win_window_raster(w), 0xFFFF00, 380, 260, 420, 300); }},
        {"a paint of an invalidated part",
         [&] {
             win_invalidate_rect(w, 30, 200, 130, 280, 0);
             run_until([&] { return !win_needs_paint(w); });
         }},
    };
    for (const drawing &d : drawings) {
        SCOPED_TRACE(d.how);
        d.draw();
        run_until([] { return true; });
        EXPECT_EQ(differing_pixels(w, "parts"), 0);
    }
    win_destroy(child);
}

// Windows made, drawn and destroyed leave no shared pixels behind, in the process or the server.
TEST_F(Display, DestroyedWindowsLetGoOfTheirSharedPixels)
{
    settle();
    const int before = attached_segments();
    ASSERT_GE(before, 0);
    for (int i = 0; i < 12; ++i) {
        win_window *w = win_create("display_test", "passing", 0, 20 + i, 20, 200 + 10 * i, 150, nullptr);
        win_show(w, 1);
        ASSERT_TRUE(run_until([&] { return !win_needs_paint(w); }));
        win_move(w, 20, 20, 150, 100 + i);
        run_until([&] { return !win_needs_paint(w); });
        win_destroy(w);
    }
    settle();
    EXPECT_EQ(attached_segments(), before);
}

}  // namespace

namespace {

using key_call = std::tuple<uint32_t, uint32_t, uint32_t>;   // message, virtual key, character

std::vector<seen> taken(uint32_t first, uint32_t last)
{
    std::vector<seen> out;
    std::lock_guard<std::mutex> hold(g_seen_lock);
    for (const seen &s : g_seen)
        if (s.message >= first && s.message <= last)
            out.push_back(s);
    return out;
}

// What the same keys give through synthetic input.
std::vector<seen> synthetic(const std::vector<key_call> &calls)
{
    g_seen.clear();
    // each key taken in before the next is pressed, as a person types them
    for (const key_call &c : calls) {
        win_key_input(std::get<0>(c), std::get<1>(c), std::get<2>(c));
        run_until([] { return true; });
    }
    return taken(WIN_KEYDOWN, WIN_KEYLAST);
}

// Runs a tool while the loop goes on taking events, as a person's program would: a key that
// xdotool types outside the keymap is bound to a spare key only while it types it, so the
// keymap must be read while that lasts, and xclip asks for the clipboard the loop serves.
std::string run_live(const std::string &command, int *status_out = nullptr)
{
    int status = 0;
    std::string out;
    std::atomic<bool> done{false};
    // The loop waits in its poll of the server, and the tool's end wakes it.
    const uint32_t me = win_thread_id();
    const uint32_t finished = win_register_message("display test tool finished");
    std::thread tool([&] {
        out = run_command(command, &status);
        done = true;
        win_post_thread(me, finished, 0, 0);
    });
    win_msg msg;
    while (!done || win_peek(nullptr, 0, 0, 0)) {
        if (!win_wait(&msg))
            break;
        win_dispatch(&msg);
    }
    tool.join();
    if (status_out)
        *status_out = status;
    else
        EXPECT_EQ(status, 0) << out;
    return out;
}

std::string xdotool(const std::string &arguments)
{
    return run_live("xdotool " + arguments + " 2>&1");
}

// Activated, and focused on the server, so that xdotool's keys reach it.
void activate(win_window *window, const char *title)
{
    win_activate(window);
    std::string id = x_id(title);
    EXPECT_TRUE(run_until([&] {
        std::string focus = run_command("xdotool getwindowfocus 2>/dev/null");
        return focus.substr(0, focus.find('\n')) == id;
    }));
}

}  // namespace

TEST_F(Display, KeysGiveTheMessagesOfSyntheticInput)
{
    enum { CONTROL = 0x11, SHIFT = 0x10, ALT = 0x12, F4 = 0x73, F10 = 0x79 };
    struct key_case {
        const char *xdotool;
        std::vector<key_call> same;
    } cases[] = {
        // xdotool lets go of a chord's keys in the order it pressed them
        {"key ctrl+c shift+F10 alt+F4",
         {{WIN_KEYDOWN, CONTROL, 0}, {WIN_KEYDOWN, 'C', 3}, {WIN_KEYUP, CONTROL, 0}, {WIN_KEYUP, 'C', 0},
          {WIN_KEYDOWN, SHIFT, 0}, {WIN_SYSKEYDOWN, F10, 0}, {WIN_KEYUP, SHIFT, 0}, {WIN_SYSKEYUP, F10, 0},
          {WIN_SYSKEYDOWN, ALT, 0}, {WIN_SYSKEYDOWN, F4, 0}, {WIN_SYSKEYUP, ALT, 0}, {WIN_KEYUP, F4, 0}}},
        {"type Hello",
         {{WIN_KEYDOWN, SHIFT, 0}, {WIN_KEYDOWN, 'H', 'H'}, {WIN_KEYUP, SHIFT, 0}, {WIN_KEYUP, 'H', 0},
          {WIN_KEYDOWN, 'E', 'e'}, {WIN_KEYUP, 'E', 0}, {WIN_KEYDOWN, 'L', 'l'}, {WIN_KEYUP, 'L', 0},
          {WIN_KEYDOWN, 'L', 'l'}, {WIN_KEYUP, 'L', 0}, {WIN_KEYDOWN, 'O', 'o'}, {WIN_KEYUP, 'O', 0}}},
    };
    win_window *w = make("keys", 20, 20, 200, 100);
    activate(w, "keys");
    for (const key_case &c : cases) {
        SCOPED_TRACE(c.xdotool);
        g_seen.clear();
        xdotool(c.xdotool);
        settle();
        std::vector<seen> typed = taken(WIN_KEYDOWN, WIN_KEYLAST);
        size_t menus = taken(WIN_CONTEXTMENU, WIN_CONTEXTMENU).size();
        EXPECT_EQ(typed, synthetic(c.same));
        // Shift+F10 asks for the context menu from the keyboard, as the synthetic keys do.
        EXPECT_EQ(menus, taken(WIN_CONTEXTMENU, WIN_CONTEXTMENU).size());
    }
}

TEST_F(Display, TypedTextOutsideTheKeymapAndDeadKeys)
{
    win_window *w = make("text", 20, 20, 200, 100);
    activate(w, "text");
    auto characters = [] {
        std::u32string out;
        for (const seen &s : taken(WIN_CHAR, WIN_DEADCHAR))
            out += s.message == WIN_DEADCHAR ? U'\u2020' : char32_t(s.wparam);   // a dagger marks a dead key
        return out;
    };
    // The letters the server's layout lacks on keys of their own first, as a person's layout
    // holds them: a key xdotool lends for one press is taken back before a loaded loop reads it.
    ASSERT_TRUE(put_characters_on_keyboard("Grüße €"));
    settle();
    xdotool("type --delay 40 'Grüße €'");
    settle();
    EXPECT_EQ(characters(), U"Grüße €");

    // The international layout of the server: its dead acute then e, as the headless layout types them.
    g_seen.clear();
    ASSERT_EQ(run_command("setxkbmap -layout us -variant intl 2>&1; echo $?"), "0\n");
    settle();
    xdotool("key dead_acute e");
    settle();
    std::u32string shown = characters();
    run_command("setxkbmap -layout us");
    EXPECT_EQ(shown, U"\u2020é");
    std::vector<seen> dead = taken(WIN_DEADCHAR, WIN_DEADCHAR);
    ASSERT_EQ(dead.size(), 1u);
    EXPECT_EQ(dead[0].wparam, uintptr_t('\''));
}

TEST_F(Display, ClicksActivateAndDoubleClickAndCaptureFollowsTheDrag)
{
    win_window *first = make("first", 10, 10, 200, 150);
    win_window *second = make("second", 300, 10, 200, 150);
    activate(first, "first");
    g_seen.clear();

    // A click into the second window activates it, and the next keys go there.
    xdotool("mousemove --sync 320 40 click 1");
    ASSERT_TRUE(run_until([&] { return win_get_active() == second; }));
    xdotool("key x");
    settle();
    std::vector<seen> chars = taken(WIN_CHAR, WIN_CHAR);
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(chars[0].window, second);
    EXPECT_EQ(chars[0].wparam, uintptr_t('x'));

    // Two clicks 100 ms apart: down, up, double click, up, at the client point.
    g_seen.clear();
    xdotool("mousemove --sync 330 60 click --repeat 2 --delay 100 1");
    settle();
    std::vector<seen> buttons;
    for (const seen &s : taken(WIN_LBUTTONDOWN, WIN_MOUSELAST))
        buttons.push_back(s);
    const intptr_t at = (50 << 16) | 30;
    std::vector<seen> expected = {{second, WIN_LBUTTONDOWN, 1, at}, {second, WIN_LBUTTONUP, 0, at},
                                  {second, WIN_LBUTTONDBLCLK, 1, at}, {second, WIN_LBUTTONUP, 0, at}};
    EXPECT_EQ(buttons, expected);

    // Pressed in the first window, which takes capture: motion far outside still comes to it.
    g_capture_on_press = true;
    g_seen.clear();
    xdotool("mousemove --sync 50 50 mousedown 1 mousemove --sync 700 600 mouseup 1");
    settle();
    bool outside = false;
    for (const seen &s : taken(WIN_MOUSEMOVE, WIN_MOUSEMOVE))
        outside |= s.window == first && int16_t(s.lparam & 0xFFFF) == 690 && int16_t(s.lparam >> 16) == 590;
    EXPECT_TRUE(outside);
    EXPECT_EQ(win_get_capture(), nullptr);
}

namespace {

int g_timer_fires = 0;
intptr_t count_fire(win_window *, uint32_t, uintptr_t, uint32_t)
{
    ++g_timer_fires;
    return 0;
}

}  // namespace

TEST_F(Display, OneLoopServesTimersMotionAndPostsFromOtherThreads)
{
    win_window *w = make("loop", 0, 0, 600, 400);
    settle();
    const uint32_t me = win_thread_id();

    // A 50 ms timer keeps its pace for a second while the pointer moves 500 times and more.
    std::string moves;
    for (int i = 0; i < 100; ++i)
        moves += " mousemove " + std::to_string(10 + i * 5) + " " + std::to_string(20 + i * 3);
    g_seen.clear();
    g_timer_fires = 0;
    uintptr_t timer = win_set_thread_timer(50, count_fire);
    auto start = std::chrono::steady_clock::now();
    std::thread mover([&] {
        while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1000))
            run_command("xdotool" + moves);
        win_post_thread(me, WIN_QUIT, 0, 0);
    });
    win_msg msg;
    while (win_wait(&msg))
        win_dispatch(&msg);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    mover.join();
    win_kill_thread_timer(timer);
    EXPECT_GE(taken(WIN_MOUSEMOVE, WIN_MOUSEMOVE).size(), 500u);
    EXPECT_NEAR(g_timer_fires / seconds, 20.0, 2.0);

    // A post from another thread wakes the loop out of its poll at once.
    settle();
    std::chrono::steady_clock::time_point posted;
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        posted = std::chrono::steady_clock::now();
        win_post_thread(me, WIN_USER, 7, 0);
    });
    while (win_wait(&msg) && msg.message != WIN_USER)
        win_dispatch(&msg);
    auto woken = std::chrono::steady_clock::now();
    poster.join();
    EXPECT_EQ(msg.message, uint32_t(WIN_USER));
    double waited = std::chrono::duration<double, std::milli>(woken - posted).count();
    EXPECT_LT(waited, 20.0);
    (void)w;
}

// A key whose handling takes a while: the ping's answer must wait for it.
std::atomic<int> g_slow_keys{0};
intptr_t slow_key_proc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (message == WIN_KEYDOWN) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ++g_slow_keys;
        return 0;
    }
    return test_proc(window, message, wparam, lparam);
}

// A test driving a program's windows asks whether the program has dealt with what it sent:
// the window manager's ping is answered only once the loop has nothing left to do, so the
// keys sent before it have all been handled when the answer comes.
TEST_F(Display, APingIsAnsweredOnlyAfterTheEventsBeforeIt)
{
    win_register_class("slow_key_test", slow_key_proc);
    win_window *w = win_create("slow_key_test", "slow keys", 0, 0, 0, 200, 100, nullptr);
    made.push_back(w);
    win_show(w, 1);
    activate(w, "slow keys");
    const std::string id = x_id("slow keys");
    ASSERT_NE(id, "");
    const uint32_t me = win_thread_id();
    g_slow_keys = 0;
    int seen_at_answer = -1;
    bool answered = false;
    std::thread driver([&] {
        run_command("xdotool key a b c");
        answered = wait_until_idle(uint32_t(std::stoul(id)));
        seen_at_answer = g_slow_keys;
        win_post_thread(me, WIN_USER, 0, 0);
    });
    win_msg msg;
    while (win_wait(&msg) && msg.message != WIN_USER)
        win_dispatch(&msg);
    driver.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(seen_at_answer, 3);
    // A window that is gone answers nothing.
    EXPECT_FALSE(wait_until_idle(0x7FFFFFF0u, 2000));
}

TEST_F(Display, WindowsOfTwoThreadsGetTheirOwnClicks)
{
    win_window *mine = make("thread one", 10, 10, 200, 150);
    std::atomic<uint32_t> other_thread{0};
    std::atomic<win_window *> theirs{nullptr};
    std::thread other([&] {
        win_window *w = win_create("display_test", "thread two", 0, 300, 10, 200, 150, nullptr);
        win_show(w, 1);
        theirs = w;
        other_thread = win_thread_id();
        win_msg msg;
        while (win_wait(&msg)) {
            win_dispatch(&msg);
        }
        win_destroy(w);
        win_thread_end();
    });
    // A thread that never gets there cannot be told to quit: its failure ends the program.
    ASSERT_TRUE(run_until([&] { return other_thread != 0u; }, 30)) << "the second thread never showed its window";
    settle();
    xdotool("mousemove --sync 50 50 click 1 mousemove --sync 350 50 click 1");
    // The other thread takes its press in its own loop, which the idle ping does not wait for.
    run_until([] { return taken(WIN_LBUTTONDOWN, WIN_LBUTTONDOWN).size() >= 2; }, 20);
    settle();
    win_post_thread(other_thread, WIN_QUIT, 0, 0);
    other.join();
    int in_mine = 0, in_theirs = 0;
    for (const seen &s : taken(WIN_LBUTTONDOWN, WIN_LBUTTONDOWN)) {
        in_mine += s.window == mine;
        in_theirs += s.window == theirs.load();
    }
    EXPECT_EQ(in_mine, 1);
    EXPECT_EQ(in_theirs, 1);
}

TEST_F(Display, DisabledWindowTakesNoInputAndTheScreenIsTheServers)
{
    EXPECT_EQ(win_system_metric(WIN_METRIC_SCREEN_WIDTH), 1280);
    EXPECT_EQ(win_system_metric(WIN_METRIC_SCREEN_HEIGHT), 1024);
    win_window *w = make("disabled", 10, 10, 200, 150);
    activate(w, "disabled");
    win_enable(w, 0);
    g_seen.clear();
    xdotool("mousemove --sync 50 50 click 1 key a");
    settle();
    EXPECT_TRUE(taken(WIN_KEYDOWN, WIN_MOUSELAST).empty());
    win_enable(w, 1);
    xdotool("click 1 key a");
    settle();
    EXPECT_EQ(taken(WIN_LBUTTONDOWN, WIN_LBUTTONDOWN).size(), 1u);
    EXPECT_EQ(taken(WIN_CHAR, WIN_CHAR).size(), 1u);
}

namespace {

std::string utf16(const std::string &utf8)
{
    return win_selection::utf8_to_utf16(reinterpret_cast<const uint8_t *>(utf8.data()), utf8.size());
}

void set_clipboard(const std::vector<std::pair<uint32_t, std::string>> &formats)
{
    ASSERT_EQ(win_clipboard_open(), 1);
    win_clipboard_empty();
    for (const auto &[format, data] : formats)
        win_clipboard_set(format, data.data(), data.size());
    win_clipboard_close();
}

std::string sha256(const std::string &data, const TemporaryFolder &folder)
{
    std::string path = (folder.path() / "expected").string();
    FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
    return run_command("sha256sum < " + path);
}

}  // namespace

TEST_F(Display, ClipboardGoesToOtherClientsInEveryTarget)
{
    // A megabyte of text with characters outside ASCII: more than one piece, so INCR.
    std::string text;
    while (text.size() < 1000000)
        text += "line " + std::to_string(text.size()) + " Grüße €\n";
    // A 7 x 5 bitmap of 24 bits: header, rows of 21 bytes padded to 24.
    std::string dib(40, '\0');
    const uint8_t header[] = {40, 0, 0, 0, 7, 0, 0, 0, 5, 0, 0, 0, 1, 0, 24, 0};
    std::copy(header, header + sizeof header, dib.begin());
    dib += std::string(24 * 5, '\x7f');
    const uint32_t mine = win_clipboard_register("Quendal private rows");
    set_clipboard({{WIN_CF_UNICODETEXT, utf16(text)}, {WIN_CF_DIB, dib}, {mine, std::string("\x01\x02\x00\x03", 4)}});

    EXPECT_EQ(run_live("xclip -selection clipboard -o | sha256sum"), sha256(text, folder));
    EXPECT_EQ(run_live("xclip -selection clipboard -t image/bmp -o | identify -format '%w x %h' -"), "7 x 5");
    EXPECT_EQ(run_live("xclip -selection clipboard -t 'Quendal private rows' -o | od -An -tx1"), " 01 02 00 03\n");
    std::string targets = run_live("xclip -selection clipboard -t TARGETS -o");
    for (const char *target : {"TARGETS\n", "UTF8_STRING\n", "STRING\n", "image/bmp\n", "Quendal private rows\n"})
        EXPECT_NE(targets.find(target), std::string::npos) << target;
    // The 8-bit text of the same clipboard, in Latin-1, with '?' for the euro sign.
    std::string latin1 = run_live("xclip -selection clipboard -t STRING -o | head -c 20 | iconv -f latin1 -t utf-8");
    EXPECT_EQ(latin1, "line 0 Grüße ?\nline ");
}

TEST_F(Display, ClipboardOfAnotherClientIsReadAndAnOwnerThatNeverAnswersTimesOut)
{
    // a short text, and one large enough that xclip sends it in INCR pieces
    struct read_case {
        std::string put;
    } cases[] = {{"from xclip: Grüße €"}, {std::string(4200000, 'x') + "end"}};
    for (const read_case &c : cases) {
        std::string path = (folder.path() / "put").string();
        FILE *f = std::fopen(path.c_str(), "wb");
        std::fwrite(c.put.data(), 1, c.put.size(), f);
        std::fclose(f);
        ASSERT_EQ(run_command("xclip -selection clipboard -i " + path + " >/dev/null 2>&1; echo $?"), "0\n");
        // xclip takes the clipboard from the background after it returned: asked until it has.
        size_t size = 0;
        const void *data = nullptr;
        const std::string expected = utf16(c.put);
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        do
            data = win_clipboard_get(WIN_CF_UNICODETEXT, &size);
        while ((!data || std::string(static_cast<const char *>(data), size) != expected) &&
               std::chrono::steady_clock::now() < end);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::string(static_cast<const char *>(data), size), expected);
        data = win_clipboard_get(WIN_CF_TEXT, &size);
        ASSERT_NE(data, nullptr);
        // xclip gives its bytes unchanged as STRING too; the 8-bit text ends in its NUL
        EXPECT_EQ(std::string(static_cast<const char *>(data), size), c.put + '\0');
    }

    // Another client takes the clipboard and never answers: nothing comes, in bounded time.
    xcb_connection_t *silent = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(silent), 0);
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(silent)).data;
    xcb_window_t window = xcb_generate_id(silent);
    xcb_create_window(silent, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const char name[] = "CLIPBOARD";
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(silent, xcb_intern_atom(silent, 0, 9, name), nullptr);
    xcb_set_selection_owner(silent, window, atom->atom, XCB_CURRENT_TIME);
    std::free(atom);
    std::free(xcb_get_input_focus_reply(silent, xcb_get_input_focus(silent), nullptr));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(win_clipboard_get(WIN_CF_UNICODETEXT, nullptr), nullptr);
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(waited, 0.9);
    EXPECT_LT(waited, 3.0);
    xcb_disconnect(silent);
}

TEST_F(Display, LosingTheServerEndsTheProgramWithAMessage)
{
    TestDisplay own = start_test_display();
    ASSERT_EQ(own.error, "");
    std::string err = (folder.path() / "err").string();
    // A probe that outlives its server is stopped: its status then tells, and the test goes on.
    std::string command = "DISPLAY=" + own.name + " WIN_DISPLAY=x11 timeout 60 " + DISPLAY_PROBE + " wait 2>" + err +
                          "; echo status=$?";
    FILE *probe = popen(command.c_str(), "r");
    ASSERT_NE(probe, nullptr);
    char line[256] = "";
    ASSERT_NE(std::fgets(line, sizeof line, probe), nullptr);
    EXPECT_STREQ(line, "window=1 display=1\n");
    auto killed = std::chrono::steady_clock::now();
    kill(own.pid, SIGKILL);
    waitpid(own.pid, nullptr, 0);
    own.pid = -1;
    ASSERT_NE(std::fgets(line, sizeof line, probe), nullptr);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
    pclose(probe);
    EXPECT_STREQ(line, "status=1\n");
    EXPECT_LT(seconds, 1.0);
    EXPECT_EQ(run_command("grep -c 'connection to the X display was lost' " + err), "1\n");
}

// A window whose own limits allow any size (as many as 60000 pixels a side), or the limits
// the test sets (g_limits: smallest width and height, largest width and height).
int g_limits[4] = {1, 1, 60000, 60000};
intptr_t limited_proc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (message == WIN_GETMINMAXINFO) {
        auto *info = reinterpret_cast<win_minmax_info *>(lparam);
        info->min_track[0] = g_limits[0];
        info->min_track[1] = g_limits[1];
        info->max_track[0] = g_limits[2];
        info->max_track[1] = g_limits[3];
        return 0;
    }
    return test_proc(window, message, wparam, lparam);
}

TEST_F(Display, AHugeConfigureIsHeldToTheLargestRaster)
{
    // beyond the screen's size only a window that allows it goes
    win_register_class("boundless_test", limited_proc);
    std::copy_n(std::array{1, 1, 60000, 60000}.begin(), 4, g_limits);
    win_window *w = win_create("boundless_test", "huge", 0, 0, 0, 200, 100, nullptr);
    made.push_back(w);
    win_show(w, 1);
    settle();
    run_command("xdotool windowsize " + x_id("huge") + " 60000 60000");
    ASSERT_TRUE(run_until([&] {
        int x, y, width, height;
        win_get_rect(w, &x, &y, &width, &height);
        return width > 200;
    }));
    int x, y, width, height;
    win_get_rect(w, &x, &y, &width, &height);
    EXPECT_EQ(width, 8192);
    EXPECT_EQ(height, 8192);
    ASSERT_NE(win_window_raster(w), nullptr);
    EXPECT_EQ(win_dc_width(win_window_raster(w)), 8192);
    settle();
    EXPECT_EQ(run_command("xwininfo -id " + x_id("huge") + " | grep -E 'Width|Height'"), "  Width: 8192\n  Height: 8192\n");
}

std::vector<uintptr_t> g_size_states;

intptr_t state_logging_proc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (message == WIN_SIZE)
        g_size_states.push_back(wparam);
    return test_proc(window, message, wparam, lparam);
}

// A window manager's maximise (the state marked, then the whole screen given) makes the window
// maximised, each size it then hears says so, and the rectangle it had before is kept as the
// one it comes back to.
TEST_F(Display, AWindowManagersMaximiseKeepsTheRestoredRectangle)
{
    win_register_class("maximised_test", state_logging_proc);
    win_window *w = win_create("maximised_test", "maximised", 0, 30, 40, 200, 100, nullptr);
    made.push_back(w);
    win_show(w, 1);
    settle();
    g_size_states.clear();
    ASSERT_TRUE(maximise_window(uint32_t(std::stoul(x_id("maximised")))));
    ASSERT_TRUE(run_until([&] {
        int width = 0;
        win_get_rect(w, nullptr, nullptr, &width, nullptr);
        return win_is_maximised(w) && width > 200;
    }));
    int x, y, width, height;
    win_get_rect(w, &x, &y, &width, &height);
    EXPECT_EQ((std::vector<int>{x, y, width, height}),
              (std::vector<int>{0, 0, win_system_metric(WIN_METRIC_SCREEN_WIDTH),
                                win_system_metric(WIN_METRIC_SCREEN_HEIGHT)}));
    win_get_normal_rect(w, &x, &y, &width, &height);
    EXPECT_EQ((std::vector<int>{x, y, width, height}), (std::vector<int>{30, 40, 200, 100}));
    ASSERT_FALSE(g_size_states.empty());
    EXPECT_EQ(std::count(g_size_states.begin(), g_size_states.end(), uintptr_t(WIN_SIZE_MAXIMIZED)),
              std::ptrdiff_t(g_size_states.size()));
}

// The limits a window answers for its size reach the window manager as its size hints (the
// menu bar's strip on top of the client's height), when it is shown and whenever they change,
// so that a resize keeps within them from the start.
TEST_F(Display, TheSizeLimitsAreTheWindowManagersSizeHints)
{
    win_register_class("limited_test", limited_proc);
    std::copy_n(std::array{150, 100, 400, 300}.begin(), 4, g_limits);
    win_window *w = win_create("limited_test", "limited", 0, 20, 20, 200, 150, nullptr);
    made.push_back(w);
    win_show(w, 1);
    settle();
    const std::string id = x_id("limited");
    ASSERT_FALSE(id.empty());
    auto hints = [&] {
        return run_command("xprop -id " + id + " WM_NORMAL_HINTS | grep -E 'minimum|maximum'");
    };
    EXPECT_EQ(hints(), "\t\tprogram specified minimum size: 150 by 100\n"
                       "\t\tprogram specified maximum size: 400 by 300\n");
    win_menu *bar = win_menu_create();
    win_menu_insert(bar, -1, 0, 301, nullptr, "&Help");
    ASSERT_EQ(win_set_menu(w, bar, nullptr), 0);
    std::copy_n(std::array{180, 120, 500, 350}.begin(), 4, g_limits);
    win_size_limits_changed(w);
    settle();
    EXPECT_EQ(hints(), "\t\tprogram specified minimum size: 180 by 140\n"
                       "\t\tprogram specified maximum size: 500 by 370\n");
    win_set_menu(w, nullptr, nullptr);
    win_menu_destroy(bar);
}

namespace {

// Keys typed into the window that `search` finds, once it has the keyboard focus, from another
// thread while this one runs a modal loop.
std::thread keys_when_shown(const std::string &search, const std::string &keys)
{
    return std::thread([=] {
        run_command("id=$(timeout 20 xdotool search --sync --onlyvisible " + search +
                    " 2>/dev/null | head -1); for i in $(seq 200); do [ \"$(xdotool getwindowfocus)\" = \"$id\" ] && break; "
                    "sleep 0.01; done; xdotool key " + keys);
    });
}

}  // namespace

TEST_F(Display, PopUpMenuPickedByKeysPostsTheScriptedPicksCommand)
{
    win_window *owner = make("owner", 10, 10, 300, 200);
    activate(owner, "owner");
    win_menu *menu = win_menu_create();
    win_menu_insert(menu, -1, 0, 101, nullptr, "&Open");
    win_menu_insert(menu, -1, WIN_MF_GRAYED, 102, nullptr, "&Save");
    win_menu_insert(menu, -1, WIN_MF_SEPARATOR, 0, nullptr, nullptr);
    win_menu_insert(menu, -1, 0, 103, nullptr, "E&xit");
    auto commands = [] {
        run_until([] { return true; });
        std::vector<uintptr_t> out;
        for (const seen &s : taken(WIN_COMMAND, WIN_COMMAND))
            out.push_back(s.wparam);
        return out;
    };
    struct pick_case {
        const char *keys;
        uint32_t same_as_scripted;   // 0: dismissed
    } cases[] = {{"Down Return", 101}, {"Down Down Return", 103}, {"x", 103}, {"Down Escape", 0}};
    for (const pick_case &c : cases) {
        SCOPED_TRACE(c.keys);
        g_seen.clear();
        win_menu_script_popup(c.same_as_scripted);
        ASSERT_EQ(win_menu_track_popup(menu, 0, 60, 60, owner), 1);
        std::vector<uintptr_t> scripted = commands();
        g_seen.clear();
        std::thread typist = keys_when_shown("--class '#menu'", c.keys);
        ASSERT_EQ(win_menu_track_popup(menu, 0, 60, 60, owner), 1);
        typist.join();
        EXPECT_EQ(commands(), scripted);
        // moving onto entries told the owner, and the menu's closing too
        std::vector<seen> selects = taken(WIN_MENUSELECT, WIN_MENUSELECT);
        ASSERT_FALSE(selects.empty());
        EXPECT_EQ(selects.back().wparam, uintptr_t(0xFFFF0000));
    }
    win_menu_destroy(menu);
    EXPECT_EQ(win_get_active(), owner);
}

// The runs of dark columns in rows [top, bottom) of a grey picture in plain PGM, runs closer
// than `join` pixels taken as one: each as its first and last column.
std::vector<std::pair<int, int>> ink_runs(const std::string &pgm, int top, int bottom, int join)
{
    std::istringstream in(pgm);
    std::string magic;
    int width = 0, height = 0, most = 0;
    in >> magic >> width >> height >> most;
    std::vector<int> grey(size_t(width) * size_t(height));
    for (int &g : grey)
        in >> g;
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < width; ++x) {
        bool dark = false;
        for (int y = std::max(0, top); y < std::min(bottom, height) && !dark; ++y)
            dark = grey[size_t(y) * size_t(width) + size_t(x)] < most / 2;
        if (!dark)
            continue;
        if (!runs.empty() && x - runs.back().second <= join)
            runs.back().second = x;
        else
            runs.emplace_back(x, x);
    }
    return runs;
}

// A pull-down's entries with accelerators (the text after a tab): the label at the left, the
// accelerator apart from it at the right, the accelerators' right ends in one column.
TEST_F(Display, APullDownsAcceleratorsStandRightAlignedInTheirColumn)
{
    win_window *owner = make("accelerators", 10, 10, 300, 200);
    activate(owner, "accelerators");
    win_menu *menu = win_menu_create();
    win_menu_insert(menu, -1, 0, 101, nullptr, "&Undo\tControl+Z");
    win_menu_insert(menu, -1, 0, 102, nullptr, "Cu&t\tControl+X");
    win_menu_insert(menu, -1, 0, 103, nullptr, "&Clear\tDelete");
    const std::string picture = (folder.path() / "menu.pgm").string();
    std::thread shooter([picture] {
        const std::string id = run_command(
            "id=$(timeout 20 xdotool search --sync --onlyvisible --class '#menu' 2>/dev/null | head -1); "
            "for i in $(seq 200); do [ \"$(xdotool getwindowfocus)\" = \"$id\" ] && break; sleep 0.01; done; "
            "printf %s $id");
        // the menu drawn and on the screen once its loop is idle
        if (!id.empty())
            wait_until_idle(uint32_t(std::stoul(id)));
        run_command("import -window " + id + " -colorspace gray -depth 8 -compress none pgm:" + picture +
                    "; xdotool key Escape");
    });
    EXPECT_EQ(win_menu_track_popup(menu, 0, 60, 60, owner), 1);
    shooter.join();
    std::ifstream in(picture);
    std::stringstream text;
    text << in.rdbuf();
    std::istringstream head(text.str());
    std::string magic;
    int width = 0;
    head >> magic >> width;
    ASSERT_EQ(magic, "P2");
    std::vector<int> right_ends;
    for (int entry = 0; entry < 3; ++entry) {
        SCOPED_TRACE(entry);
        const int top = 2 + 18 * entry;
        std::vector<std::pair<int, int>> runs = ink_runs(text.str(), top + 2, top + 16, 8);
        ASSERT_EQ(runs.size(), 2u) << "the label, and the accelerator apart from it";
        EXPECT_GE(runs[0].first, 18);
        EXPECT_LE(runs[0].first, 22) << "the label starts the entry";
        EXPECT_GE(runs[1].first - runs[0].second, 20) << "nothing is drawn for the tab";
        right_ends.push_back(runs[1].second);
    }
    EXPECT_LE(std::abs(right_ends[0] - right_ends[2]), 1) << "Control+Z and Delete end in one column";
    EXPECT_LE(std::abs(right_ends[1] - right_ends[2]), 1);
    EXPECT_NEAR(right_ends[2], width - 13, 3) << "at the pull-down's right";
    win_menu_destroy(menu);
}

TEST_F(Display, MessageBoxIsAModalWindowAnsweredByKeys)
{
    win_window *owner = make("box owner", 10, 10, 300, 200);
    activate(owner, "box owner");
    struct box_case {
        uint32_t style;
        const char *keys;
        int answer;
    } cases[] = {{WIN_MB_OK, "Return", WIN_IDOK}, {WIN_MB_YESNO, "Return", WIN_IDYES}, {WIN_MB_YESNO, "n", WIN_IDNO}};
    for (const box_case &c : cases) {
        SCOPED_TRACE(c.keys);
        std::thread typist = keys_when_shown("--name '^Question$'", c.keys);
        EXPECT_EQ(win_message_box(owner, "Go on with the report?", "Question", c.style), c.answer);
        typist.join();
        EXPECT_TRUE(win_is_enabled(owner));
    }
    // a scripted answer still wins, and no box is shown for it
    win_script_dialog_answer(WIN_IDNO);
    EXPECT_EQ(win_message_box(owner, "Go on?", "Question", WIN_MB_YESNO), WIN_IDNO);
}

TEST_F(Display, ListDialogIsAModalWindowPickedByKeys)
{
    win_window *owner = make("list owner", 10, 10, 300, 200);
    activate(owner, "list owner");
    const char *const lines[] = {"Portrait", "Landscape", "Booklet"};
    struct list_case {
        int selected;
        const char *keys;
        int line;
    } cases[] = {{-1, "Down Return", 0}, {0, "Down Down Return", 2}, {1, "Return", 1}, {1, "Down Escape", -1}};
    for (const list_case &c : cases) {
        SCOPED_TRACE(c.keys);
        std::thread typist = keys_when_shown("--name '^Layout$'", c.keys);
        EXPECT_EQ(win_list_dialog(owner, "Layout", lines, 3, c.selected), c.line);
        typist.join();
        EXPECT_TRUE(win_is_enabled(owner));
    }
    EXPECT_EQ(win_get_active(), owner);
    // a scripted pick still wins, and no dialog is shown for it
    win_script_dialog_text("3");
    EXPECT_EQ(win_list_dialog(owner, "Layout", lines, 3, 0), 2);
}

TEST_F(Display, MenuBarTakesAStripAboveTheClientAndOpensItsPullDowns)
{
    win_window *w = make("with bar", 40, 40, 320, 200);
    win_menu *bar = win_menu_create(), *file = win_menu_create();
    win_menu_insert(file, -1, 0, 201, nullptr, "&Open");
    win_menu_insert(file, -1, 0, 202, nullptr, "E&xit");
    win_menu_insert(bar, -1, WIN_MF_POPUP, 0, file, "&File");
    win_menu_insert(bar, -1, 0, 301, nullptr, "&Help");
    ASSERT_EQ(win_set_menu(w, bar, nullptr), 0);
    activate(w, "with bar");
    ASSERT_TRUE(run_until([&] { return !win_needs_paint(w); }));
    settle();

    // The client's pixels lie whole under the strip.
    std::string id = x_id("with bar");
    EXPECT_EQ(run_command("xwininfo -id " + id + " | grep -E 'Width|Height'"), "  Width: 320\n  Height: 220\n");
    std::string raster = (folder.path() / "raster.png").string(), shot = (folder.path() / "shot.png").string();
    ASSERT_EQ(win_dc_write_png(win_window_raster(w), raster.c_str()), 0);
    run_command("import -window " + id + " -crop 320x200+0+20 +repage png:" + shot);
    EXPECT_EQ(run_command("compare -metric AE " + raster + " " + shot + " null: 2>&1"), "0");

    // A press on "File" opens its pull-down, whose pick is the window's command.
    g_seen.clear();
    std::thread typist = keys_when_shown("--class '#menu'", "Down Return");
    xdotool("mousemove --sync 55 50 click 1");
    typist.join();
    settle();
    std::vector<seen> commands = taken(WIN_COMMAND, WIN_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wparam, 201u);

    // From the keyboard: Alt with the mnemonic, or F10, opens the pull-down; Escape leaves it.
    struct keyboard_case {
        const char *opens, *then;
        std::vector<uintptr_t> commands;
    } cases[] = {{"alt+f", "Down Down Return", {202}}, {"F10", "Down Return", {201}}, {"F10", "Escape", {}}};
    for (const keyboard_case &c : cases) {
        SCOPED_TRACE(c.opens);
        g_seen.clear();
        std::thread typist = keys_when_shown("--class '#menu'", c.then);
        xdotool(std::string("key ") + c.opens);
        typist.join();
        settle();
        std::vector<uintptr_t> got;
        for (const seen &s : taken(WIN_COMMAND, WIN_COMMAND))
            got.push_back(s.wparam);
        EXPECT_EQ(got, c.commands);
    }
    win_set_menu(w, nullptr, nullptr);
    win_menu_destroy(bar);
}

TEST_F(Display, OnASixteenBitScreenEachChannelIsWithinItsPrecision)
{
    TestDisplay own = start_test_display(16);
    ASSERT_EQ(own.error, "");
    std::string raster = (folder.path() / "raster.png").string(), shot = (folder.path() / "shot.png").string();
    std::string command = "DISPLAY=" + own.name + " WIN_DISPLAY=x11 " + DISPLAY_PROBE + " picture " + raster + " >/dev/null";
    FILE *probe = popen(command.c_str(), "w");
    ASSERT_NE(probe, nullptr);
    // the probe has shown its window once its raster is written; it ends at our line
    std::string id;
    wait_until([&] {
        if (run_command("test -s " + raster + " && echo y") == "y\n") {
            std::string out = run_command("DISPLAY=" + own.name + " xdotool search --name '^probe$' 2>/dev/null");
            id = out.substr(0, out.find('\n'));
        }
        return !id.empty();
    });
    ASSERT_NE(id, "") << "the probe showed no picture";
    run_command("DISPLAY=" + own.name + " import -window " + id + " png:" + shot);
    std::fputs("\n", probe);
    pclose(probe);
    stop_test_display(own);
    // 5 bits of red and blue, 6 of green: no channel further off than its step
    std::string far = run_command("compare -metric AE -fuzz 3.2% " + raster + " " + shot + " null: 2>&1");
    EXPECT_EQ(far, "0");
    std::string exact = run_command("compare -metric AE " + raster + " " + shot + " null: 2>&1");
    EXPECT_NE(exact, "0") << "the screen shows 16 bits, so most pixels differ a little";
}

TEST_F(Display, TwoProgramsOfTheSuiteExchangeTheirPrivateFormats)
{
    // This process registers another format first, so the two ids of the name differ.
    win_clipboard_register("Some other format");
    const uint32_t rows = win_clipboard_register("Quendal private rows");
    // The probe serves the clipboard until it is ended, however long this side takes to ask.
    std::string command =
        "echo $$; exec env DISPLAY=" + test_display().name + " WIN_DISPLAY=x11 " + DISPLAY_PROBE + " clip";
    FILE *probe = popen(command.c_str(), "r");
    ASSERT_NE(probe, nullptr);
    char line[64] = "";
    ASSERT_NE(std::fgets(line, sizeof line, probe), nullptr);
    const pid_t serving = std::atoi(line);
    ASSERT_NE(std::fgets(line, sizeof line, probe), nullptr);
    EXPECT_STREQ(line, "window=1 display=1\n");
    ASSERT_NE(std::fgets(line, sizeof line, probe), nullptr);
    EXPECT_STREQ(line, "set\n");
    size_t size = 0;
    const void *data = win_clipboard_get(rows, &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(static_cast<const char *>(data), size), std::string("\x05\x00rows", 6));
    EXPECT_EQ(win_clipboard_get(WIN_CF_DIB, &size), nullptr) << "a format the other program did not put";
    kill(serving, SIGTERM);
    pclose(probe);
}

TEST_F(Display, TheCursorSetIsTheServersCursorOverTheWindow)
{
    win_window *w = make("cursor", 0, 0, 300, 200);
    activate(w, "cursor");
    xdotool("mousemove --sync 100 100");
    // the cursor the server shows over the window, by its size and hot spot
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    auto shown = [c] {
        xcb_xfixes_query_version_reply_t *v =
            xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr);
        std::free(v);
        xcb_xfixes_get_cursor_image_reply_t *image =
            xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr);
        std::string what = image ? std::to_string(image->width) + "x" + std::to_string(image->height) + " " +
                                       std::to_string(image->xhot) + "," + std::to_string(image->yhot)
                                 : "";
        std::free(image);
        return what;
    };
    win_set_cursor(win_system_cursor(WIN_CURSOR_WAIT));
    settle();
    std::string wait = shown();
    win_set_cursor(win_system_cursor(WIN_CURSOR_IBEAM));
    settle();
    std::string ibeam = shown();
    EXPECT_NE(wait, "");
    EXPECT_NE(wait, ibeam);
    xcb_disconnect(c);
}

TEST_F(Display, AnOwnerThatStartsAnIncrTransferAndStopsGivesNothingInBoundedTime)
{
    xcb_connection_t *owner = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(owner), 0);
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(owner)).data;
    xcb_window_t window = xcb_generate_id(owner);
    xcb_create_window(owner, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    auto atom = [owner](const char *name) {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(owner, xcb_intern_atom(owner, 0, uint16_t(std::strlen(name)), name), nullptr);
        xcb_atom_t a = reply->atom;
        std::free(reply);
        return a;
    };
    const xcb_atom_t clipboard = atom("CLIPBOARD"), incr = atom("INCR");
    xcb_set_selection_owner(owner, window, clipboard, XCB_CURRENT_TIME);
    // Requests of two connections reach the server in no set order: the owner's reply to its own
    // question says the ownership is in place before the other side asks.
    std::free(xcb_get_selection_owner_reply(owner, xcb_get_selection_owner(owner, clipboard), nullptr));
    const xcb_atom_t done = atom("QUENDAL_TEST_DONE");
    bool requested = false;
    // It answers the first request with the start of an INCR transfer of a gigabyte, then is silent
    // until the test tells it to stop.
    std::thread answering([&] {
        while (xcb_generic_event_t *event = xcb_wait_for_event(owner)) {
            const uint8_t type = event->response_type & 0x7F;
            const bool stop =
                type == XCB_CLIENT_MESSAGE && reinterpret_cast<xcb_client_message_event_t *>(event)->type == done;
            if (type == XCB_SELECTION_REQUEST && !requested) {
                requested = true;
                auto *e = reinterpret_cast<xcb_selection_request_event_t *>(event);
                uint32_t size = 1u << 30;
                xcb_change_property(owner, XCB_PROP_MODE_REPLACE, e->requestor, e->property, incr, 32, 1, &size);
                xcb_selection_notify_event_t notify{};
                notify.response_type = XCB_SELECTION_NOTIFY;
                notify.requestor = e->requestor;
                notify.selection = e->selection;
                notify.target = e->target;
                notify.property = e->property;
                xcb_send_event(owner, 0, e->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&notify));
                xcb_flush(owner);
            }
            std::free(event);
            if (stop)
                break;
        }
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(win_clipboard_get(WIN_CF_UNICODETEXT, nullptr), nullptr);
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(waited, 3.0);
    // The stop travels through the server after anything the request brought, so the owner has
    // seen the request by then if one was sent.
    xcb_client_message_event_t stop{};
    stop.response_type = XCB_CLIENT_MESSAGE;
    stop.format = 32;
    stop.window = window;
    stop.type = done;
    xcb_send_event(owner, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&stop));
    xcb_flush(owner);
    answering.join();
    EXPECT_TRUE(requested) << "the clipboard was asked of its owner";
    xcb_disconnect(owner);
}

namespace {

// A window with a caption strip of 12 rows that it paints dark, over a client area that
// records what reaches it.
intptr_t captioned_proc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (message == WIN_NCCALCSIZE) {
        reinterpret_cast<int *>(lparam)[1] += 12;
        return 0;
    }
    if (message == WIN_NCPAINT && wparam == 0 && lparam) {
        auto *dc = reinterpret_cast<win_dc *>(lparam);
        win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
        win_dc_set_brush_solid(dc, win_get_active() == window ? 0x800000 : 0x808080);
        win_dc_rectangle(dc, 0, 0, win_dc_width(dc) + 1, win_dc_height(dc) + 1);
        return 0;
    }
    return test_proc(window, message, wparam, lparam);
}

// Where the window's outer corner is on the screen, as xwininfo sees it.
std::pair<int, int> screen_place(const std::string &id)
{
    std::string out = run_command("xwininfo -id " + id);
    auto field = [&](const char *name) {
        size_t at = out.find(name);
        return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + std::strlen(name));
    };
    return {field("Absolute upper-left X:"), field("Absolute upper-left Y:")};
}

}  // namespace

TEST_F(Display, ACaptionStripMovesTheWindowByTheDragAndTheClientBelowGetsItsClicks)
{
    win_register_class("captioned", captioned_proc);
    win_window *w = win_create("captioned", "captioned", 0, 100, 100, 200, 60, nullptr);
    made.push_back(w);
    win_show(w, 1);
    activate(w, "captioned");
    settle();
    const std::string id = x_id("captioned");
    EXPECT_EQ(run_command("xwininfo -id " + id + " | grep -E 'Width|Height'"), "  Width: 200\n  Height: 72\n");
    // The strip is the window's own picture; the client keeps its size and its pixels.
    EXPECT_EQ(differing_pixels(w, "captioned", 12), 0);
    std::string colour = run_command("import -window " + id + " -crop 1x1+5+5 -depth 8 txt:- | tail -1");
    EXPECT_NE(colour.find("#000080"), std::string::npos) << colour;

    const auto [x0, y0] = screen_place(id);
    xdotool("mousemove --sync " + std::to_string(x0 + 50) + " " + std::to_string(y0 + 6) +
            " mousedown 1 mousemove --sync " + std::to_string(x0 + 90) + " " + std::to_string(y0 + 36) +
            " mousemove --sync " + std::to_string(x0 + 130) + " " + std::to_string(y0 + 66) + " mouseup 1");
    // The server's last configure, which the window system takes in after the earlier ones,
    // agrees with the place the drag asked for.
    int x, y, width, height;
    ASSERT_TRUE(run_until([&] {
        auto [sx, sy] = screen_place(id);
        win_get_rect(w, &x, &y, &width, &height);
        return sx == x0 + 80 && sy == y0 + 60 && x == sx && y == sy;
    })) << screen_place(id).first << "," << screen_place(id).second;
    win_get_rect(w, &x, &y, &width, &height);
    EXPECT_EQ(std::make_tuple(x, y, width, height), std::make_tuple(x0 + 80, y0 + 60, 200, 60));
    // The drag reached no client, and a click below the strip does, at its client point.
    EXPECT_TRUE(taken(WIN_LBUTTONDOWN, WIN_LBUTTONUP).empty());
    xdotool("mousemove --sync " + std::to_string(x0 + 80 + 30) + " " + std::to_string(y0 + 60 + 12 + 20) +
            " click 1");
    settle();
    std::vector<seen> clicks = taken(WIN_LBUTTONDOWN, WIN_LBUTTONDOWN);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].lparam, intptr_t((20 << 16) | 30));
}

// A module's cursor picture: the server shows it at its size and hot spot, black where both
// planes are clear, white where only the XOR plane is set, and the screen through it where the
// AND plane is set.
TEST_F(Display, AModulesCursorPictureIsShownWithItsPlanesAndHotSpot)
{
    std::vector<uint8_t> and_plane(4 * 32, 0xFF), xor_plane(4 * 32, 0);
    for (int y = 4; y < 20; ++y) {
        and_plane[size_t(y) * 4] = 0x00;           // columns 0-7 black
        and_plane[size_t(y) * 4 + 1] = 0x00;       // columns 8-15 white
        xor_plane[size_t(y) * 4 + 1] = 0xFF;
    }
    win_cursor *own = win_register_cursor("display_test", "Square", 32, 32, 1, 3, and_plane.data(), xor_plane.data());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(win_load_cursor("DISPLAY_TEST", "square"), own);
    EXPECT_EQ(win_load_cursor("display_test", "other"), nullptr);
    int width = 0, height = 0, hot_x = 0, hot_y = 0;
    EXPECT_EQ(win_cursor_shape(own, &width, &height, &hot_x, &hot_y), 0);
    EXPECT_EQ(std::make_tuple(width, height, hot_x, hot_y), std::make_tuple(32, 32, 1, 3));
    EXPECT_EQ(win_register_cursor("display_test", "bad", 65, 32, 0, 0, and_plane.data(), xor_plane.data()), nullptr);

    win_window *w = make("picture cursor", 0, 0, 300, 200);
    activate(w, "picture cursor");
    xdotool("mousemove --sync 100 100");
    win_set_cursor(own);
    settle();
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    std::free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
    xcb_xfixes_get_cursor_image_reply_t *image = nullptr;
    ASSERT_TRUE(run_until([&] {
        std::free(image);
        image = xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr);
        return image && image->width == 32 && image->height == 32;
    }));
    EXPECT_EQ(image->xhot, 1);
    EXPECT_EQ(image->yhot, 3);
    const uint32_t *argb = xcb_xfixes_get_cursor_image_cursor_image(image);
    EXPECT_EQ(argb[10 * 32 + 3], 0xFF000000u);
    EXPECT_EQ(argb[10 * 32 + 12], 0xFFFFFFFFu);
    EXPECT_EQ(argb[10 * 32 + 20] >> 24, 0u);
    EXPECT_EQ(argb[1 * 32 + 3] >> 24, 0u);
    std::free(image);
    // back to a system cursor: the server's shape changes again
    win_set_cursor(win_system_cursor(WIN_CURSOR_ARROW));
    settle();
    image = xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->xhot == 1 && image->yhot == 3 && image->width == 32);
    std::free(image);
    xcb_disconnect(c);
}

// The screen read back is what ImageMagick's import of the root window gives for the same
// rectangle, taken after the window's drawing has been shown.
TEST_F(Display, TheScreenReadBackEqualsTheRootWindowsPixels)
{
    win_window *w = make("screen read", 40, 50, 120, 80);
    activate(w, "screen read");
    settle();
    const auto [x0, y0] = screen_place(x_id("screen read"));
    std::vector<uint32_t> pixels(size_t(160) * 120);
    ASSERT_EQ(win_read_screen(x0 - 20, y0 - 20, 160, 120, pixels.data()), 0);
    const std::string shot = (folder.path() / "root.txt").string();
    run_command("import -window root -crop 160x120+" + std::to_string(x0 - 20) + "+" + std::to_string(y0 - 20) +
                " -depth 8 txt:" + shot);
    std::ifstream text(shot);
    long compared = 0, differing = 0;
    for (std::string line; std::getline(text, line);) {
        int x, y;
        unsigned colour;
        const size_t hash = line.find('#');
        if (line[0] == '#' || hash == std::string::npos || std::sscanf(line.c_str(), "%d,%d:", &x, &y) != 2 ||
            std::sscanf(line.c_str() + hash + 1, "%6x", &colour) != 1)
            continue;
        ++compared;
        differing += pixels[size_t(y) * 160 + size_t(x)] != colour;
    }
    EXPECT_EQ(compared, 160 * 120);
    EXPECT_EQ(differing, 0);
    // the window's own picture is in it, at its place
    win_dc *raster = win_window_raster(w);
    const uint32_t bgr = win_dc_get_pixel(raster, 10, 10);
    EXPECT_EQ(pixels[size_t(20 + 10) * 160 + 20 + 10], (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF));
    EXPECT_EQ(win_read_screen(-1, 0, 10, 10, pixels.data()), 1);
}

// Ctrl+Home and Ctrl+End typed with xdotool into a multi-line edit go to the text's start and
// end, and Home and End alone keep to the caret's line: the Ctrl of the key's own event counts,
// whatever the keyboard holds by the time the edit takes the key.
TEST_F(Display, CtrlHomeAndEndFromTheKeyboardGoToTheEditsStartAndEnd)
{
    win_register_system_controls();
    win_window *top = make("ctrl home", 10, 10, 300, 200);
    const std::string text = "alpha one\r\nbeta two\r\ngamma";
    win_window *lines = win_create("edit", text.c_str(), WIN_STYLE_CHILD | WIN_STYLE_VISIBLE | WIN_ES_MULTILINE, 10,
                                   10, 200, 150, top);
    ASSERT_TRUE(lines);
    g_focus_on_activate = false;
    activate(top, "ctrl home");
    const int32_t beta = int32_t(std::string("alpha one\r\n").size()), length = int32_t(text.size());
    struct {
        const char *keys;
        int32_t caret;
    } cases[] = {
        {"ctrl+Home", 0}, {"ctrl+End", length}, {"Home", beta}, {"End", beta + 8},
        {"--window ID ctrl+Home", 0}, {"--window ID ctrl+End", length},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        win_set_focus(lines);
        win_send(lines, WIN_EM_SETSEL, uintptr_t(beta + 2), beta + 2);
        std::string keys = c.keys;
        if (size_t at = keys.find("ID"); at != std::string::npos)
            keys.replace(at, 2, x_id("ctrl home"));
        xdotool("key " + keys);
        int32_t from = -1, to = -1;
        EXPECT_TRUE(run_until([&] {
            win_send(lines, WIN_EM_GETSEL, reinterpret_cast<uintptr_t>(&from), reinterpret_cast<intptr_t>(&to));
            return from == c.caret && to == c.caret;
        })) << "the caret is at " << from << ".." << to;
        settle();
    }
}
