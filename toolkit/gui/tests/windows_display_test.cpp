// Windows on an X display (a private Xvfb) closed and stepped through by real input: Alt+F4
// typed by xdotool on the frame, the window manager's WM_DELETE_WINDOW message on a document
// of a single-document application, and Control+F6 on the frame's documents.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "gui_internal.h"
#include "kolvane_controls.h"
#include "menu_builder.h"
#include "run_command.h"
#include "ut_context.h"
#include "win.h"
#include "win_mdi.h"
#include "win_menu.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

struct seen_event {
    uint32_t code;
    void *target;
    uintptr_t word2 = 0;
};

class WindowsOnADisplay : public ::testing::Test {
protected:
    ut_context *context = nullptr;
    ui_window *root = nullptr;
    std::vector<seen_event> ws_events;
    std::vector<seen_event> window_events;

    static int record_ws(ut_context *, ui_event *event, void *user)
    {
        static_cast<WindowsOnADisplay *>(user)->ws_events.push_back(
            {uint32_t(event->word[0]), reinterpret_cast<void *>(event->word[1]), event->word[2]});
        return 0;
    }
    static int record_window(ut_context *, ui_event *event, void *user)
    {
        static_cast<WindowsOnADisplay *>(user)->window_events.push_back(
            {uint32_t(event->word[0]), reinterpret_cast<void *>(event->word[1]), event->word[2]});
        return 0;
    }

    void start(bool single_document)
    {
        ASSERT_EQ(test_display().error, "");
        context = utcnc();
        ASSERT_NE(context, nullptr);
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        ASSERT_EQ(uiapst(context, nullptr), 0);
        ui_ws_attrs attrs{};
        attrs.mask = 0x1 | (single_document ? 0x10 : 0);
        attrs.callback = record_ws;
        attrs.user_data = this;
        attrs.single_document = single_document ? 1 : 0;
        ASSERT_EQ(uiwsst(context, &attrs), 0);
        ASSERT_EQ(uiwsgr(context, &root), 0);
    }

    void TearDown() override
    {
        EXPECT_EQ(uiwssh(context), 0);
        EXPECT_EQ(uiapsh(context), 0);
        EXPECT_EQ(utcnd(context), 0);
    }

    ui_window *document(const char *title)
    {
        ui_window *window = uiwnzCreatePopup(context, 2, title, 200, 120);
        EXPECT_NE(window, nullptr);
        uiwnzSetCallback(window, record_window, this);
        EXPECT_EQ(uiwnsh(context, window), 0);
        return window;
    }

    // Runs the loop while the person acts, until the test is answered or ten seconds passed.
    template <class Done>
    void run_until(std::thread &person, Done done)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int quit = 0;
        while (!done() && std::chrono::steady_clock::now() < until) {
            uiwsrnb(context, &quit);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        person.join();
        uiwsrnb(context, &quit);
    }

    static int count(const std::vector<seen_event> &events, uint32_t code, void *target = nullptr)
    {
        int n = 0;
        for (const seen_event &e : events)
            n += e.code == code && (!target || e.target == target);
        return n;
    }

    static std::string x_id_of(const char *title)
    {
        return run_command(std::string("timeout 20 xdotool search --sync --onlyvisible --name '^") + title +
                           "$' 2>/dev/null | head -1");
    }
};

// The person's keys: the frame (found by its window class) takes the keyboard, then the keys
// are typed.
std::thread type_keys_on_frame(const std::string &keys)
{
    return std::thread([keys] {
        run_command("id=$(timeout 20 xdotool search --sync --onlyvisible --class '^ui23MDIroot_W32$' 2>/dev/null | head -1); "
                    "xdotool windowfocus --sync $id; "
                    "for i in $(seq 300); do [ \"$(xdotool getwindowfocus)\" = \"$id\" ] && break; sleep 0.01; done; "
                    "xdotool key " + keys);
    });
}

TEST_F(WindowsOnADisplay, AltF4OnTheFrameAsksOnlyForTheQuit)
{
    start(false);
    ASSERT_NE(root, nullptr);
    ui_window *doc = document("Ledger");
    int quit = 0;
    uiwsrnb(context, &quit);
    ws_events.clear();
    window_events.clear();
    std::thread person = type_keys_on_frame("alt+F4");
    run_until(person, [&] { return count(ws_events, UIEV_WS_QUIT) > 0; });
    EXPECT_EQ(count(ws_events, UIEV_WS_QUIT), 1);
    EXPECT_EQ(count(window_events, UIEV_WIN_CLOSED), 0) << "the document is not asked to close";
    EXPECT_TRUE(win_is_visible(root->system)) << "the frame is left to the application";
    uiwnzCloseWindow(context, doc);
}

TEST_F(WindowsOnADisplay, TheWindowManagersCloseAsksTheDocumentAndLeavesItUp)
{
    start(true);
    ui_window *doc = document("Sketch");
    int quit = 0;
    uiwsrnb(context, &quit);
    const std::string id = x_id_of("Sketch");
    ASSERT_FALSE(id.empty());
    ws_events.clear();
    window_events.clear();
    ASSERT_TRUE(send_delete_window(uint32_t(std::stoul(id))));
    std::thread none([] {});
    run_until(none, [&] { return count(window_events, UIEV_WIN_CLOSED) > 0; });
    EXPECT_EQ(count(window_events, UIEV_WIN_CLOSED, doc), 1);
    EXPECT_EQ(count(ws_events, UIEV_WS_QUIT), 0);
    EXPECT_TRUE(win_is_visible(doc->system)) << "closing is the application's to do";
    EXPECT_EQ(x_id_of("Sketch"), id) << "the window is still on the screen";
    uiwnzCloseWindow(context, doc);
}

// A person making a document smaller than its smallest content (xdotool windowsize, as a
// window manager's resize would) finds it held at that size on the screen.
TEST_F(WindowsOnADisplay, AResizeOnTheScreenStopsAtTheSmallestContentSize)
{
    start(true);
    ui_window_attrs made{};
    made.mask = 0x1 | 0x20 | 0x40 | 0x200;
    made.kind = 2;
    made.width = 220;
    made.height = 140;
    made.min_width = 150;
    made.min_height = 100;
    made.title = ui_string{const_cast<char *>("Narrow"), -1, 0};
    ui_window *doc = uiwnc(context, &made);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(uiwnsh(context, doc), 0);
    int quit = 0;
    uiwsrnb(context, &quit);
    const std::string id = std::to_string(std::stoul(x_id_of("Narrow")));
    int width = 0, height = 0;
    std::thread person([id] { run_command("xdotool windowsize " + id + " 40 30"); });
    run_until(person, [&] {
        win_get_rect(doc->system, nullptr, nullptr, &width, &height);
        return width != 220;
    });
    for (int i = 0; i < 40; ++i) {
        uiwsrnb(context, &quit);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    win_get_rect(doc->system, nullptr, nullptr, &width, &height);
    EXPECT_EQ(width, 150) << "held at the smallest content size";
    EXPECT_EQ(height, 100);
    const std::string info = run_command("xwininfo -id " + id + " | sed -n 's/^ *Width: //p'");
    EXPECT_EQ(info, "150\n") << "the screen shows it so";
    uiwnzCloseWindow(context, doc);
}

// Where a window's outer corner is on the screen, as xwininfo sees it.
std::pair<int, int> screen_place(const std::string &id)
{
    std::string out = run_command("xwininfo -id " + id);
    auto field = [&](const char *name) {
        size_t at = out.find(name);
        return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + std::strlen(name));
    };
    return {field("Absolute upper-left X:"), field("Absolute upper-left Y:")};
}

// A document of the given place, size and smallest and largest content sizes.
ui_window *limited_document(ut_context *context, const char *title, int x, int y, int width, int height,
                            const int (&limits)[4])
{
    ui_window_attrs made{};
    made.mask = 0x1 | 0x10 | 0x20 | 0x40 | 0x80 | 0x200;
    made.kind = 2;
    made.x = int16_t(x);
    made.y = int16_t(y);
    made.width = int16_t(width);
    made.height = int16_t(height);
    made.min_width = int16_t(limits[0]);
    made.min_height = int16_t(limits[1]);
    made.max_width = int16_t(limits[2]);
    made.max_height = int16_t(limits[3]);
    made.title = ui_string{const_cast<char *>(title), -1, 0};
    return uiwnc(context, &made);
}

// A document's smallest and largest sizes are the window manager's size hints on the screen
// (xprop), its menu bar's strip on top of the content's height.
TEST_F(WindowsOnADisplay, TheSizeLimitsAreTheWindowManagersSizeHints)
{
    start(true);
    ui_window *doc = limited_document(context, "Bounded", 30, 30, 220, 140, {150, 100, 300, 200});
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(uiwnsh(context, doc), 0);
    int quit = 0;
    uiwsrnb(context, &quit);
    const std::string id = std::to_string(std::stoul(x_id_of("Bounded")));
    const std::string height = run_command("xwininfo -id " + id + " | sed -n 's/^ *Height: //p'");
    const int strip = std::atoi(height.c_str()) - 140;
    auto hints = [&] { return run_command("xprop -id " + id + " WM_NORMAL_HINTS | grep -E 'minimum|maximum'"); };
    auto expected = [&](int min_width, int min_height, int max_width, int max_height) {
        return "\t\tprogram specified minimum size: " + std::to_string(min_width) + " by " +
               std::to_string(min_height + strip) + "\n\t\tprogram specified maximum size: " +
               std::to_string(max_width) + " by " + std::to_string(max_height + strip) + "\n";
    };
    EXPECT_EQ(hints(), expected(150, 100, 300, 200));
    uiwnzCloseWindow(context, doc);
}

// The number of pull-downs tracked when the window first heard of its activation.
struct activation_note {
    ui_window *window = nullptr;
    int tracked = -1;
};
int note_activation(ut_context *, ui_event *event, void *user)
{
    auto *note = static_cast<activation_note *>(user);
    // the first one only: the pull-down takes the activation while it is up and gives it back
    if (event->word[0] == UIEV_WIN_ACTIVATED && reinterpret_cast<ui_window *>(event->word[1]) == note->window &&
        note->tracked < 0)
        note->tracked = win_menu_last_popup(nullptr, nullptr, nullptr, nullptr, nullptr);
    return 0;
}

// A click on the menu bar of a document that is not the active one (single-document mode, where
// a document's bar is its own): the document is activated, hears of it, and only then does the
// entry under the click open on the screen (Escape leaves it).
TEST_F(WindowsOnADisplay, AClickOnAnotherDocumentsBarOpensItOnceTheDocumentHeardOfItsActivation)
{
    start(true);
    const int any[4] = {1, 1, 1000, 800};
    ui_window *alpha = limited_document(context, "Alpha", 20, 20, 240, 140, any);
    ui_window *beta = limited_document(context, "Beta", 400, 300, 240, 140, any);
    ASSERT_TRUE(alpha && beta);
    // the document's bar, put on its system window as a bar of its own
    win_menu *bar = win_menu_create(), *file = win_menu_create();
    win_menu_insert(file, -1, 0, 201, nullptr, "&Open");
    win_menu_insert(bar, -1, WIN_MF_POPUP, 0, file, "&File");
    ASSERT_EQ(win_set_menu(beta->system, bar, nullptr), 0);
    activation_note note{beta};
    uiwnzSetCallback(beta, note_activation, &note);
    ASSERT_EQ(uiwnsh(context, beta), 0);
    ASSERT_EQ(uiwnsh(context, alpha), 0);
    int quit = 0;
    uiwsrnb(context, &quit);
    const std::string id = std::to_string(std::stoul(x_id_of("Beta")));
    win_activate(alpha->system);
    uiwsrnb(context, &quit);
    ASSERT_EQ(win_get_active(), alpha->system);
    note.tracked = -1;
    const int before = win_menu_last_popup(nullptr, nullptr, nullptr, nullptr, nullptr);
    const auto [x0, y0] = screen_place(id);
    std::thread person([x0 = x0, y0 = y0] {
        run_command("xdotool mousemove --sync " + std::to_string(x0 + 8) + " " + std::to_string(y0 + 10) +
                    " click 1; id=$(timeout 20 xdotool search --sync --onlyvisible --class '^#menu$' 2>/dev/null | head -1); "
                    "for i in $(seq 300); do [ \"$(xdotool getwindowfocus)\" = \"$id\" ] && break; sleep 0.01; done; "
                    "xdotool key Escape");
    });
    run_until(person, [&] { return win_menu_last_popup(nullptr, nullptr, nullptr, nullptr, nullptr) > before; });
    EXPECT_EQ(win_get_active(), beta->system);
    EXPECT_EQ(note.tracked, before) << "the document heard of its activation before the bar opened";
    win_menu *shown = nullptr;
    win_window *owner = nullptr;
    EXPECT_EQ(win_menu_last_popup(&shown, nullptr, nullptr, nullptr, &owner), before + 1);
    EXPECT_EQ(shown, file) << "the entry under the click";
    EXPECT_EQ(owner, beta->system);
    EXPECT_FALSE(beta->flags & WN_PENDING_CLICK);
    win_set_menu(beta->system, nullptr, nullptr);
    win_menu_destroy(bar);
    uiwnzCloseWindow(context, alpha);
    uiwnzCloseWindow(context, beta);
}

TEST_F(WindowsOnADisplay, ControlF6ActivatesTheNextDocument)
{
    start(false);
    ui_window *first = document("First");
    ui_window *second = document("Second");
    int quit = 0;
    uiwsrnb(context, &quit);
    void *out[3] = {};
    ui0mgns(context, out);
    auto *client = static_cast<win_window *>(out[1]);
    ASSERT_EQ(win_send(client, WIN_MDIGETACTIVE, 0, 0), intptr_t(second->system));
    window_events.clear();
    std::thread person = type_keys_on_frame("ctrl+F6");
    run_until(person, [&] { return win_send(client, WIN_MDIGETACTIVE, 0, 0) == intptr_t(first->system); });
    EXPECT_EQ(win_send(client, WIN_MDIGETACTIVE, 0, 0), intptr_t(first->system));
    EXPECT_GE(count(window_events, UIEV_WIN_ACTIVATED, first), 1);
    uiwnzCloseWindow(context, first);
    uiwnzCloseWindow(context, second);
}

// A bar's control: it counts the presses that reach it.
int g_bar_presses = 0;
intptr_t bar_control_proc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (message == WIN_LBUTTONDOWN)
        ++g_bar_presses;
    if (message == WIN_PAINT)
        win_validate(window);
    return win_default_proc(window, message, wparam, lparam);
}

// A status bar of the root in single-document mode floats in its own window: dragged by the
// caption strip it moves by the drag, and a click below the strip reaches the bar's control.
TEST_F(WindowsOnADisplay, AFloatingBarIsDraggedByItsCaptionStrip)
{
    start(true);
    ui_application *app = gui::application(context);
    root = app->root;   // the frame the application does not show in this mode
    ASSERT_NE(root, nullptr);
    ui_view *bar = gui::uivwzNew(context, root, root->top, nullptr, uidnvc());
    ASSERT_NE(bar, nullptr);
    bar->role = 10;
    win_window *floating = uiwnzCreateMarkedWindow(app, bar, root->system);
    ASSERT_NE(floating, nullptr);
    EXPECT_EQ(bar->flags & (VW_FLOATING | VW_MARKED_PARENT), VW_FLOATING | VW_MARKED_PARENT);
    win_register_class("test bar control", bar_control_proc);
    win_window *control = win_create("test bar control", "", WIN_STYLE_CHILD | WIN_STYLE_VISIBLE, 0, 0, 0, 0, floating);
    ASSERT_NE(control, nullptr);
    bar->system = control;
    ASSERT_EQ(gui::view_place(context, bar, 200, 300, 320, 40), 0);
    int x, y, width, height;
    win_get_rect(control, &x, &y, &width, &height);
    EXPECT_EQ(std::make_tuple(x, y, width, height), std::make_tuple(0, 0, 320, 40)) << "the control fills the client";
    win_show(floating, 1);
    int quit = 0;
    uiwsrnb(context, &quit);
    std::string id = run_command(
        "timeout 20 xdotool search --sync --onlyvisible --class '^uiSDIViewParent$' 2>/dev/null | head -1");
    id = id.substr(0, id.find('\n'));
    ASSERT_FALSE(id.empty());
    const int strip = win_system_metric(WIN_METRIC_CAPTION) / 2;
    EXPECT_EQ(run_command("xwininfo -id " + id + " | grep -E 'Width|Height'"),
              "  Width: 320\n  Height: " + std::to_string(40 + strip) + "\n");
    const auto [x0, y0] = screen_place(id);
    g_bar_presses = 0;
    std::thread person([&, x0 = x0, y0 = y0] {
        run_command("xdotool mousemove --sync " + std::to_string(x0 + 60) + " " + std::to_string(y0 + strip / 2) +
                    " mousedown 1 mousemove --sync " + std::to_string(x0 + 90) + " " + std::to_string(y0 + 40) +
                    " mousemove --sync " + std::to_string(x0 + 110) + " " + std::to_string(y0 + 75) + " mouseup 1");
    });
    run_until(person, [&] { return screen_place(id) == std::make_pair(x0 + 50, y0 + 75 - strip / 2); });
    EXPECT_EQ(screen_place(id), std::make_pair(x0 + 50, y0 + 75 - strip / 2));
    EXPECT_EQ(g_bar_presses, 0) << "the strip is not the control's";
    std::thread click([&, x0 = x0, y0 = y0] {
        run_command("xdotool mousemove --sync " + std::to_string(x0 + 50 + 20) + " " +
                    std::to_string(y0 + 75 - strip / 2 + strip + 10) + " click 1");
    });
    run_until(click, [&] { return g_bar_presses > 0; });
    EXPECT_EQ(g_bar_presses, 1);
    // The bar going takes its floating window with it.
    gui::uivwzFree(context, bar, 1);
    EXPECT_FALSE(win_is_window(floating));
}

// Alt+F opens the bar's File pull-down, whose entries are drawn by the toolkit (each has its own
// font); V, which no plain entry holds, is found by the frame among them and runs Save.
TEST_F(WindowsOnADisplay, AltFThenVRunsAnOwnerDrawnSave)
{
    start(false);
    ui_font_request font{};
    font.mask = UIFNR_FACE | UIFNR_SIZE;
    font.face = ui_string{const_cast<char *>("Liberation Sans"), -1, 0};
    font.size = 1200;
    MenuBuilder builder;
    ui_menu_description description = builder.build(
        {{L | S, 0, "File", 0, 'F', 0, 0, {{L | I, 61, "Open"}, {L | I | M, 62, "Save", 0, 'v'}}}});
    ui_menu_item_record **items = description.items[0]->submenu.items;
    for (int i = 0; i < description.items[0]->submenu.nitems; ++i) {
        items[i]->mask |= 0x4;
        items[i]->font = &font;
    }
    ASSERT_EQ(uiwssm(context, &description), 0);
    win_menu *file = nullptr;
    uint32_t flags = 0;
    ASSERT_EQ(win_menu_entry(win_get_menu(root->system), 0, nullptr, nullptr, &file, nullptr), 1);
    ASSERT_EQ(win_menu_entry(file, 1, &flags, nullptr, nullptr, nullptr), 1);
    ASSERT_TRUE(flags & WIN_MF_OWNERDRAW) << "drawn by the toolkit";
    int quit = 0;
    uiwsrnb(context, &quit);
    ws_events.clear();
    auto saved = [&] {
        for (const seen_event &e : ws_events)
            if (e.code == 7 && e.word2 == 62)
                return true;
        return false;
    };
    std::thread person([] {
        run_command("id=$(timeout 20 xdotool search --sync --onlyvisible --class '^ui23MDIroot_W32$' 2>/dev/null | head -1); "
                    "xdotool windowfocus --sync $id; "
                    "for i in $(seq 300); do [ \"$(xdotool getwindowfocus)\" = \"$id\" ] && break; sleep 0.01; done; "
                    "xdotool key alt+f; menu=$(timeout 20 xdotool search --sync --onlyvisible --class '^#menu$' 2>/dev/null | head -1); "
                    "for i in $(seq 300); do [ \"$(xdotool getwindowfocus)\" = \"$menu\" ] && break; sleep 0.01; done; "
                    "xdotool key v");
    });
    const int before = win_menu_last_popup(nullptr, nullptr, nullptr, nullptr, nullptr);
    run_until(person, saved);
    EXPECT_GT(win_menu_last_popup(nullptr, nullptr, nullptr, nullptr, nullptr), before) << "the pull-down opened";
    EXPECT_TRUE(saved()) << "Save's command reached the application";
    ui_menu_description none{0, nullptr};
    EXPECT_EQ(uiwssm(context, &none), 0);
}

}  // namespace

namespace {

struct pointer_seen {
    uint32_t code;
    void *view;
    int x, y;
};

int record_pointer(ut_context *, ui_event *event, void *user)
{
    const uint32_t code = uint32_t(event->word[0]);
    if (code == UIEV_BUTTON_DOWN || code == UIEV_BUTTON_UP || code == UIEV_MOTION)
        static_cast<std::vector<pointer_seen> *>(user)->push_back({code, reinterpret_cast<void *>(event->word[1]),
                                                                   int16_t(event->word[2] & 0xFFFF),
                                                                   int16_t(event->word[3] & 0xFFFF)});
    return 0;
}

// Drawn views placed in a document's content view, as a form's canvases are: made unmapped and
// mapped once the document is up, then restacked. The person's move and click at a point where
// all three lie reach the one the toolkit stacks on top, in its own coordinates.
TEST_F(WindowsOnADisplay, AClickAndAMoveReachTheDrawnChildOnTopAtItsOwnPoint)
{
    start(true);
    ui_window *window = uiwnzCreatePopup(context, 2, "Canvas", 300, 200);
    ASSERT_NE(window, nullptr);
    ui_view *content = uiwnzContentView(window);
    ASSERT_NE(content, nullptr);
    std::vector<pointer_seen> seen;
    const auto drawn = [&](int16_t x, int16_t y) {
        ui_view_attrs a{};
        a.mask = 0x1 | 0x4 | 0x10 | 0x80000000u;
        a.callback = record_pointer;
        a.user_data = &seen;
        a.x = x;
        a.y = y;
        a.width = 200;
        a.height = 120;
        a.mask2 = 0x1;
        a.mapped = 0;
        return uivwc(context, uidnvc(), content, &a, nullptr);
    };
    ui_view *a = drawn(10, 10), *b = drawn(30, 20), *c = drawn(20, 30);
    ASSERT_TRUE(a && b && c);
    ASSERT_EQ(uiwnsh(context, window), 0);
    for (ui_view *v : {a, b, c})
        uivwmt(context, v);
    ASSERT_EQ(uivwib(context, c, b), 0);   // a, c, b from the bottom: b on top
    int quit = 0;
    uiwsrnb(context, &quit);
    auto released = [&] {
        for (const pointer_seen &e : seen)
            if (e.code == UIEV_BUTTON_UP)
                return true;
        return false;
    };
    std::thread person([] {
        // The point (50, 40) of b lies at (80, 60) of the document's client area.
        run_command("id=$(timeout 20 xdotool search --sync --onlyvisible --name '^Canvas$' 2>/dev/null | head -1); "
                    "xdotool mousemove --sync --window $id 70 55; sleep 0.2; "
                    "xdotool mousemove --sync --window $id 80 60; sleep 0.2; xdotool click 1");
    });
    run_until(person, released);
    ASSERT_FALSE(seen.empty()) << "no pointer event reached the drawn views";
    bool moved = false, down = false, up = false;
    for (const pointer_seen &e : seen) {
        EXPECT_EQ(e.view, b) << "event " << e.code << " at " << e.x << "," << e.y;
        const bool there = e.x == 50 && e.y == 40;
        moved |= e.code == UIEV_MOTION && there;
        if (e.code == UIEV_BUTTON_DOWN || e.code == UIEV_BUTTON_UP) {
            EXPECT_TRUE(there) << e.x << "," << e.y;
            (e.code == UIEV_BUTTON_DOWN ? down : up) = true;
        }
    }
    EXPECT_TRUE(moved) << "the move to (50, 40)";
    EXPECT_TRUE(down);
    EXPECT_TRUE(up);
    uiwnd(context, window);
}

// A document of a single-document application with a bar of its own, and a drawn view of its
// content (a view of no built-in class, as a program's own pane is) holding the keys: Alt and
// the bar's mnemonic open the Edit pull-down on the screen and U there runs Undo; Control+Z,
// the accelerator of the window's own Undo item, runs it as well.
TEST_F(WindowsOnADisplay, ABarsMnemonicAndAcceleratorReachItWhileAPaneHasTheKeys)
{
    start(true);
    MenuBuilder builder;
    ui_menu_description bar = builder.build({{L | S, 0, "Edit", 0, 'E', 0, 0, {{I, 0x8010, nullptr}, {L | I, 41, "Tidy"}}}});
    ui_window_attrs made{};
    made.mask = 0x1 | 0x2 | 0x20 | 0x200 | 0x400000;
    made.kind = 2;
    made.callback = record_window;
    made.user_data = this;
    made.width = 240;
    made.height = 150;
    made.title = ui_string{const_cast<char *>("Pane"), -1, 0};
    made.menu_description = bar;
    ui_window *doc = uiwnc(context, &made);
    ASSERT_NE(doc, nullptr);
    ui_view_attrs pane_attrs{};
    pane_attrs.mask = 0x10;
    pane_attrs.width = 200;
    pane_attrs.height = 100;
    ui_view *pane = uivwc(context, uidnvc(), doc->content, &pane_attrs, nullptr);
    ASSERT_NE(pane, nullptr);
    uivwmp(context, pane);
    ASSERT_EQ(uiwnsh(context, doc), 0);
    ASSERT_EQ(uifst(context, pane), 0);
    int quit = 0;
    uiwsrnb(context, &quit);
    ASSERT_EQ(doc->focus, pane);
    win_menu *edit = nullptr;
    for (int i = 0; i < win_menu_count(win_get_menu(doc->system)); ++i) {
        const char *text = nullptr;
        win_menu *popup = nullptr;
        win_menu_entry(win_get_menu(doc->system), i, nullptr, nullptr, &popup, &text);
        if (text && std::strcmp(text, "&Edit") == 0)
            edit = popup;
    }
    ASSERT_NE(edit, nullptr) << menu_text(win_get_menu(doc->system));
    const std::string id = std::to_string(std::stoul(x_id_of("Pane")));
    auto undone = [&] {
        int n = 0;
        for (const seen_event &e : window_events)
            n += e.code == 0x200D && e.target == doc && (e.word2 & 0xFFFF) == 0x8010;
        return n;
    };
    window_events.clear();
    const int before = win_menu_last_popup(nullptr, nullptr, nullptr, nullptr, nullptr);
    std::thread person([id] {
        run_command("xdotool windowfocus --sync " + id + "; for i in $(seq 300); do [ \"$(xdotool getwindowfocus)\" = \"" +
                    id + "\" ] && break; sleep 0.01; done; xdotool key alt+e; "
                    "menu=$(timeout 20 xdotool search --sync --onlyvisible --class '^#menu$' 2>/dev/null | head -1); "
                    "for i in $(seq 300); do [ \"$(xdotool getwindowfocus)\" = \"$menu\" ] && break; sleep 0.01; done; "
                    "xdotool key u");
    });
    run_until(person, [&] { return undone() > 0; });
    win_menu *shown = nullptr;
    EXPECT_EQ(win_menu_last_popup(&shown, nullptr, nullptr, nullptr, nullptr), before + 1) << "the pull-down opened";
    EXPECT_EQ(shown, edit);
    EXPECT_EQ(undone(), 1) << "Undo reached the window";
    EXPECT_EQ(doc->focus, pane) << "the pane keeps the keys";

    window_events.clear();
    std::thread control_z([id] {
        run_command("xdotool windowfocus --sync " + id + "; for i in $(seq 300); do [ \"$(xdotool getwindowfocus)\" = \"" +
                    id + "\" ] && break; sleep 0.01; done; xdotool key ctrl+z");
    });
    run_until(control_z, [&] { return undone() > 0; });
    EXPECT_EQ(undone(), 1) << "the window's own accelerator ran its item";
    EXPECT_EQ(win_menu_last_popup(nullptr, nullptr, nullptr, nullptr, nullptr), before + 1) << "no pull-down for it";

    // A text field, a built-in control, holding the keys: Alt+E opens the pull-down too and
    // types nothing into the field.
    ui_field_attrs value{};
    value.mask = UIFIA_VALUE;
    value.value = ui_string{const_cast<char *>("abc"), -1, 0};
    ui_view_attrs place{};
    place.mask = 0x4 | 0x10 | 0x80000000u;
    place.y = 110;
    place.width = 160;
    place.height = 24;
    place.mask2 = 0x1;
    place.mapped = 1;
    ui_view *field = uific(context, doc->content, &place, &value);
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(uifst(context, field), 0);
    uiwsrnb(context, &quit);
    ASSERT_EQ(doc->focus, field);
    std::thread in_field([id] {
        run_command("xdotool windowfocus --sync " + id + "; for i in $(seq 300); do [ \"$(xdotool getwindowfocus)\" = \"" +
                    id + "\" ] && break; sleep 0.01; done; xdotool key alt+e; "
                    "menu=$(timeout 20 xdotool search --sync --onlyvisible --class '^#menu$' 2>/dev/null | head -1); "
                    "for i in $(seq 300); do [ \"$(xdotool getwindowfocus)\" = \"$menu\" ] && break; sleep 0.01; done; "
                    "xdotool key Escape");
    });
    run_until(in_field, [&] { return win_menu_last_popup(nullptr, nullptr, nullptr, nullptr, nullptr) > before + 1; });
    EXPECT_EQ(win_menu_last_popup(&shown, nullptr, nullptr, nullptr, nullptr), before + 2) << "the pull-down opened";
    EXPECT_EQ(shown, edit);
    ui_field_attrs got{};
    got.mask = UIFIA_VALUE;
    ASSERT_EQ(uifig(context, field, &got), 0);
    EXPECT_EQ(std::string(got.value.text, size_t(got.value.length)), "abc") << "nothing typed into the field";
    uifif(context, &got);
    uiwnzCloseWindow(context, doc);
}

// Where a press lands in a view, as the view hears it.
struct press_note {
    int presses = 0;
    int x = -1, y = -1;
};
int note_press(ut_context *, ui_event *event, void *user)
{
    auto *note = static_cast<press_note *>(user);
    if (event->word[0] == UIEV_BUTTON_DOWN) {
        ++note->presses;
        note->x = int16_t(event->word[2]);
        note->y = int16_t(event->word[3]);
    }
    return 0;
}

// A document with a bar of its own on the screen: the screen point that a view's point is said
// to be at lies below the bar, where the window's client area is drawn, and a click there
// reaches the view at that very point; the pointer's place read back is that point too.
TEST_F(WindowsOnADisplay, AViewsPointOnTheScreenLiesBelowTheWindowsBar)
{
    start(true);
    MenuBuilder builder;
    ui_menu_description bar = builder.build({{L | S, 0, "Edit", 0, 'E', 0, 0, {{L | I, 41, "Tidy"}}}});
    ui_window_attrs made{};
    made.mask = 0x1 | 0x10 | 0x20 | 0x200 | 0x400000;
    made.kind = 2;
    made.x = 40;
    made.y = 60;
    made.width = 240;
    made.height = 150;
    made.title = ui_string{const_cast<char *>("Placed"), -1, 0};
    made.menu_description = bar;
    ui_window *doc = uiwnc(context, &made);
    ASSERT_NE(doc, nullptr);
    press_note note;
    ui_view_attrs pane_attrs{};
    pane_attrs.mask = 0x1 | 0x4 | 0x10;
    pane_attrs.callback = note_press;
    pane_attrs.user_data = &note;
    pane_attrs.x = 30;
    pane_attrs.y = 20;
    pane_attrs.width = 150;
    pane_attrs.height = 100;
    ui_view *pane = uivwc(context, uidnvc(), doc->content, &pane_attrs, nullptr);
    ASSERT_NE(pane, nullptr);
    uivwmp(context, pane);
    ASSERT_EQ(uiwnsh(context, doc), 0);
    int quit = 0;
    uiwsrnb(context, &quit);
    const std::string id = std::to_string(std::stoul(x_id_of("Placed")));
    const auto [x0, y0] = screen_place(id);
    const int outer = std::atoi(run_command("xwininfo -id " + id + " | sed -n 's/^ *Height: //p'").c_str());
    const int strip = outer - 150;
    ASSERT_GT(strip, 0) << "the bar's rows are above the client area";
    const ui_point inside{12, 7};
    ui_point screen{};
    uivwtd(context, pane, &inside, &screen);
    EXPECT_EQ(screen.x, x0 + 30 + 12);
    EXPECT_EQ(screen.y, y0 + strip + 20 + 7) << "below the bar";
    ui_point back{};
    uivwfd(context, pane, &screen, &back);
    EXPECT_EQ(back.x, 12);
    EXPECT_EQ(back.y, 7);
    EXPECT_EQ(win_window_from_point(screen.x, screen.y), pane->system) << "the view's window is there";
    std::thread person([sx = screen.x, sy = screen.y] {
        run_command("xdotool mousemove --sync " + std::to_string(sx) + " " + std::to_string(sy) + " click 1");
    });
    run_until(person, [&] { return note.presses > 0; });
    EXPECT_EQ(note.presses, 1);
    EXPECT_EQ(note.x, 12);
    EXPECT_EQ(note.y, 7) << "the view hears the press where its point was said to be";
    int px = 0, py = 0;
    win_get_cursor_pos(&px, &py);
    EXPECT_EQ(px, screen.x);
    EXPECT_EQ(py, screen.y);
    uiwnzCloseWindow(context, doc);
}

}  // namespace
