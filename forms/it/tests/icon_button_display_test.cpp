// Icon buttons on a private X server of their own: a flat and a raised three-dimensional one
// on the screen as the headless raster holds them and as the reviewed picture shows, and
// xdotool's click fires the button under the pointer once.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "forms/test_host.h"
#include "icvbaf.h"
#include "it.h"
#include "kolvane.h"
#include "run_command.h"
#include "settled_raster.h"
#include "temporary_folder.h"
#include "win.h"
#include "win_dc.h"
#include "xvfb_server.h"

namespace {

// Written by owner and read by the test in the same process. It sits at file scope because make
// sets no user_data through which owner could reach a counter.
int fired = 0;

// Both buttons share this callback, so the count alone does not tell which one fired; the click's
// position settles that.
int owner(ut_context *, ui_event *event, void *)
{
    if (event->word[0] == 32769) ++fired;
    return 0;
}

struct IconButtonOnADisplay : ::testing::Test {
    forms_contexts f;
    hicgc c = nullptr;
    void SetUp() override
    {
        ASSERT_EQ(test_display().error, "");
        ASSERT_TRUE(f.ready());
        c = f.common;
        ASSERT_EQ(icvbaf_start_ui(c, 0x36F, 0, nullptr, "Buttons", nullptr, nullptr, 1), 0);
        // Stops here if the window system runs without the X server, where xdotool and import
        // would have no window to find.
        ASSERT_TRUE(win_on_display());
    }
    void TearDown() override { icvbaf_shutdown_ui(c); }
    // Each round makes one uiwsrnb call and then sleeps 10 ms, so ten rounds take at least 100 ms.
    // The quit flag is not acted on.
    void run_loop(int rounds)
    {
        for (int i = 0; i < rounds; ++i) {
            int quit = 0;
            uiwsrnb(c->application, &quit);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void settle(win_window *system) { settle_raster(c->application, system); }
};

TEST_F(IconButtonOnADisplay, TheButtonsShowWhatTheHeadlessRasterHoldsAndAClickFiresOne)
{
    ut_context *tk = c->application;
    ui_view_class *cls = nullptr;
    ASSERT_EQ(itbt_register_icon_button(c, &cls), 0);
    ui_window *window = uiwnzCreatePopup(tk, 3, "Buttons", 120, 60);
    ASSERT_NE(window, nullptr);
    // A failure is reported with EXPECT because ASSERT's bare return does not compile in a lambda
    // that returns a value; callers assert on the returned pointer instead.
    const auto make = [&](int32_t kind, int16_t x) {
        itbt_icon_button_attrs a{};
        a.mask = ITBT_A_KIND | ITBT_A_ICON;
        a.context = c;
        a.kind = kind;
        a.icon = "question";
        ui_view_attrs v{};
        v.mask = 0x1 | 0x4 | 0x10;
        v.callback = owner;
        v.x = x, v.y = 10, v.width = 40, v.height = 40;
        ui_view *b = uivwc(tk, cls, uiwnzContentView(window), &v, &a);
        EXPECT_NE(b, nullptr);
        if (b) uivwmp(tk, b);
        return b;
    };
    ASSERT_NE(make(1, 10), nullptr);
    ui_view *raised = make(3, 60);
    ASSERT_NE(raised, nullptr);
    ASSERT_EQ(uiwnsh(tk, window), 0);
    // The newline is stripped because the id is spliced into the middle of later shell commands.
    // If the search times out, the id is empty.
    const std::string id =
        run_command("timeout 20 xdotool search --sync --onlyvisible --name '^Buttons$' | head -1 | tr -d '\\n'");
    ASSERT_FALSE(id.empty()) << "no window appeared";
    auto *system = static_cast<win_window *>(ui0mgwh(tk, window));
    // Must come before both pictures are taken, or they could catch different stages of drawing.
    settle(system);

    TemporaryFolder folder("ibutton-display");
    const std::string raster = folder.file("raster.png"), shot = folder.file("shot.png");
    ASSERT_EQ(win_dc_write_png(win_window_raster(system), raster.c_str()), 0);
    int status = 0;
    run_command("import -window " + id + " png:" + shot, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(run_command("identify -format '%wx%h' " + raster), "120x60");
    EXPECT_EQ(run_command("identify -format '%wx%h' " + shot), "120x60");
    // AE counts differing pixels, so "0" means identical. compare prints the count on stderr,
    // hence the redirection.
    EXPECT_EQ(run_command("compare -metric AE " + raster + " " + shot + " null: 2>&1"), "0");
    EXPECT_EQ(run_command("compare -metric AE " + shot + " " + std::string(REFERENCES) + "/icon_buttons.png null: 2>&1"), "0");

    fired = 0;
    // Window coordinates: x 80 lies within the raised button's 60 to 99 and y 30 within 10 to 49,
    // while the flat one ends at x 49.
    run_command("xdotool mousemove --window " + id + " 80 30 click 1", &status);
    ASSERT_EQ(status, 0);
    // Waits at most 100 times two rounds, about two seconds of sleep, and leaves at the first
    // firing.
    for (int round = 0; round < 100 && fired == 0; ++round) run_loop(2);
    // Keeps the loop going after the first firing so that an unwanted second one would be counted
    // too.
    run_loop(10);
    EXPECT_EQ(fired, 1) << "the three-dimensional button fires once on the click";
    uiwnzCloseWindow(tk, window);
}

}  // namespace
