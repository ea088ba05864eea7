// Window geometry on the headless screen: rectangles kept on it, the main window's bounds,
// the place of a list window beside an anchor, a view scrolled to a rectangle, and a flush of
// the queued events that returns once they have been handled.
#include <gtest/gtest.h>

#include "forms/test_host.h"
#include "icvbaf.h"
#include "it.h"
#include "kolvane.h"
#include "rem.h"
#include "utt.h"
#include "win.h"
#include "terminal_keys.h"

namespace {

// Window placement is checked as plain arithmetic on rectangles, with the screen's real size read
// in the setup as sw and sh, so the expected values hold for whatever screen the headless system
// offers. Most calls write their answer through a pointer and use the return value to tell whether
// something was changed or a fallback was taken. The last part of the code leaves the fixture and
// runs a two-pane text window from its creation to the key that closes it.
struct Geometry : ::testing::Test {
    forms_contexts f;
    hicgc c = nullptr;
    int32_t sw = 0, sh = 0;
    void SetUp() override
    {
        ASSERT_TRUE(f.ready());
        c = f.common;
        ASSERT_EQ(icvbaf_start_ui(c, 0x36F, 0, nullptr, "Geometry", nullptr, nullptr, 1), 0);
        ui_surface_info info{};
        info.mask = UISFI_SIZE;
        ASSERT_EQ(uisfg(c->application, uiwsgs(c->application), &info), 0);
        sw = info.width, sh = info.height;
        // The fixed rectangles below reach as far as column 150, so a narrower screen would turn
        // the unchanged cases into changed ones.
        ASSERT_GT(sw, 200);
    }
    void TearDown() override { icvbaf_shutdown_ui(c); }
};

TEST_F(Geometry, RectanglesAreMovedAndCutOntoTheScreen)
{
    // On a screen 1024 wide, a rectangle of width 1054 is cut to 1024 and moved to x = 0, while
    // one of width 100 at x = 974 keeps its size and moves back to 924.
    struct Case {
        ui_rect in, out;
        int32_t changed;
    } cases[] = {
        {{-5, 10, 100, 50}, {0, 10, 100, 50}, 1},
        {{10, -1, 100, 50}, {10, 0, 100, 50}, 1},
        {{10, 10, int16_t(sw + 30), 50}, {0, 10, int16_t(sw), 50}, 1},
        {{int16_t(sw - 50), 10, 100, 50}, {int16_t(sw - 100), 10, 100, 50}, 1},
        {{10, int16_t(sh - 10), 100, 50}, {10, int16_t(sh - 50), 100, 50}, 1},
        {{10, 10, 100, 50}, {10, 10, 100, 50}, 0},
    };
    for (const Case &k : cases) {
        // The call changes the rectangle in place, so a copy is passed and the case's input stays
        // readable for the failure message.
        ui_rect r = k.in;
        EXPECT_EQ(ittl_fit_to_screen(c, &r), k.changed) << k.in.x << "," << k.in.y;
        EXPECT_EQ(r.x, k.out.x);
        EXPECT_EQ(r.y, k.out.y);
        EXPECT_EQ(r.width, k.out.width);
        EXPECT_EQ(r.height, k.out.height);
    }
}

TEST_F(Geometry, WithoutAMainWindowTheBoundsAre80By24Characters)
{
    ui_rect r{};
    EXPECT_EQ(ittl_window_bounds(c, &r), 0);
    void *main = c->main_window;
    c->main_window = nullptr;
    EXPECT_EQ(ittl_window_bounds(c, &r), 1);
    // The window is put back before anything is checked, because the teardown shuts the interface
    // down and needs the context as it was.
    c->main_window = main;
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.width, 80 * c->cell_width);
    EXPECT_EQ(r.height, 24 * c->cell_height);
    EXPECT_EQ(ittl_window_bounds(nullptr, &r), 1);
    // Without a context there is no cell size to multiply by, so the width stays at 80 plain
    // units.
    EXPECT_EQ(r.width, 80);
}

TEST_F(Geometry, AListWindowGoesBelowItsAnchorElseAboveIt)
{
    int32_t x = -1, y = -1;
    const ui_rect middle{100, 100, 50, 20};
    ASSERT_EQ(itlm_place_list_window(c, &middle, 80, 60, 8, 12, 8, &x, &y), 0);
    EXPECT_EQ(x, 100);
    // Anchor top 100, its height 20, and the two gaps of 8 and 12 give 140.
    EXPECT_EQ(y, 100 + 20 + 8 + 12);
    const ui_rect bottom{100, int16_t(sh - 30), 50, 20};
    ASSERT_EQ(itlm_place_list_window(c, &bottom, 80, 60, 8, 12, 8, &x, &y), 0);
    EXPECT_EQ(x, 100);
    // Below the anchor the list would start at sh - 30 + 20 + 8 + 12, which is already 10 past the
    // screen's end. It goes above instead: on a screen 768 high it starts at 650 and ends at 710,
    // 28 short of the anchor's top at 738.
    EXPECT_EQ(y, sh - 30 - 60 - 16 - 12);
    const ui_rect screen{0, 0, int16_t(sw), int16_t(sh)};
    EXPECT_EQ(itlm_rect_not_inside(c, &screen, 0, 0, 0, 0), 0);
    // Starting 10 before the right edge with a width of 11 is too far by a single pixel, the
    // smallest overhang there is.
    EXPECT_EQ(itlm_rect_not_inside(c, &screen, sw - 10, 0, 11, 5), 1);
}

TEST_F(Geometry, AFlushReturnsOnceTheQueuedEventsAreHandled)
{
    ASSERT_EQ(ittl_flush_events(c), 0);
    // The flush must leave neither flag set, or later code would take the runtime for one still
    // inside a modal loop or a flush.
    EXPECT_EQ(c->icgc_flg & (ICGC_MODAL_UP | ITTL_NESTED_FLUSH), 0u);
}

}  // namespace

namespace {

// The two-pane text window on the headless window system: both texts shown, the accept key
// of its group closing it, the record going with the window.
TEST(TextWindow, ShowsBothTextsAndClosesOnTheAcceptKey)
{
    forms_contexts f;
    forms_scratch scratch;
    ASSERT_TRUE(f.ready());
    hicgc c = f.common;
    ASSERT_EQ(icvbaf_start_ui(c, 0x36F, 0, nullptr, "Errors", nullptr, nullptr, 1), 0);
    ut_context *tk = c->application;
    const std::string path = scratch.path("terminal.res");
    rem_file_request request{0x11, path.c_str(), 0, nullptr, nullptr, 1};
    auto *file = remfcr(tk, &request);
    ASSERT_NE(file, nullptr);
    c->resource_file = file;
    store_key_group(tk, file, "databaseerror", {{"F10", 1000, "Accept"}});

    itlm_text_request r{};
    r.x = 20, r.y = 20, r.width = 420, r.height = 300;
    r.title = "Database Error";
    r.label1 = "Statement";
    r.text1 = "SELECT k FROM orders WHERE k = :1";
    r.label2 = "Error";
    r.text2 = "no such column: k";
    // Counting from 0, position 7 is the "k" behind "SELECT ".
    r.highlight_start = 7, r.highlight_length = 1;
    r.button = "OK";
    // The request gives its key group by number, and the file stores it by name. F10 closes the
    // window only if 7 leads to "databaseerror".
    r.key_group = 7;
    itlm_text_window *t = nullptr;
    ASSERT_EQ(itlm_create_text_window(c, &r, &t), 0);
    for (int32_t pane = 0; pane < 2; ++pane) {
        ui_tedit_attrs a{};
        a.mask = UITEA_VALUE;
        ASSERT_EQ(uiteg(tk, itlm_text_window_text(t, pane), &a), 0);
        EXPECT_EQ(std::string(a.value.text, size_t(a.value.length)), pane == 0 ? r.text1 : r.text2);
        uitef(tk, &a);
    }
    // The system window is taken now because it is asked again after the run, when the text window
    // has closed.
    win_window *system = uiwnzSystemWindow(uivwgw(tk, itlm_text_window_text(t, 0)));
    EXPECT_TRUE(win_is_shown(system));
    // The key is queued before the run, whose loop would otherwise have nothing to end it.
    win_key_input(WIN_KEYDOWN, 0x79, 0);  // F10
    win_key_input(WIN_KEYUP, 0x79, 0);
    EXPECT_EQ(itlm_run_text_window(c, t), 0);
    EXPECT_FALSE(win_is_shown(system));  // the accept key closed it
    // Closing hides the window, and destroying is a separate step. It comes after the check above,
    // which still needs the system window.
    EXPECT_EQ(itlm_destroy_text_window(c, t), 0);
    // There is no fixture here, so the test shuts the interface down itself, after its window is
    // gone.
    icvbaf_shutdown_ui(c);
}

}  // namespace
