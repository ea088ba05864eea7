// The caret of the edit control that rendered fields share, on a private X server: a person
// clicks into a field in the default face and then into one in a face twice as large, and the
// caret standing in the second is as high as its line. The control keeps the keyboard while it
// moves from field to field and takes the second field's font then. Read from ImageMagick's
// screenshot.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "kolvane.h"
#include "kolvane_controls.h"
#include "png_pixels.h"
#include "run_command.h"
#include "settle_loop.h"
#include "temporary_folder.h"
#include "text_field_internal.h"
#include "ut_context.h"
#include "win.h"
#include "win_font.h"
#include "xvfb_server.h"

namespace {

ui_view_attrs shown_at(int x, int y, int width, int height)
{
    ui_view_attrs attrs{};
    attrs.mask = 0x4 | 0x10 | 0x80000000u;
    attrs.x = int16_t(x);
    attrs.y = int16_t(y);
    attrs.width = int16_t(width);
    attrs.height = int16_t(height);
    attrs.mask2 = 0x1;
    attrs.mapped = 1;
    return attrs;
}

// The rightmost column inside the box that holds dark pixels, and the longest run of them down it.
struct column_run {
    int x = -1, length = 0;
};
column_run rightmost_column(const std::string &png, int x, int y, int width, int height)
{
    const auto pixels = read_png(png, std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) +
                                          "+" + std::to_string(y));
    column_run found;
    for (int c = 0; c < width; ++c) {
        int longest = 0;
        for (int r = 0, run = 0; r < height; ++r) {
            const auto at = pixels.find({c, r});
            run = at != pixels.end() && (at->second & 0xFFFFFF) < 0x404040 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        if (longest > 0)
            found = {x + c, longest};
    }
    return found;
}

TEST(SharedEditCaretOnADisplay, StandsAsHighAsTheLineOfTheFieldItMovedTo)
{
    ASSERT_EQ(test_display().error, "");
    ut_context *context = utcnc();
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
    ASSERT_EQ(uiapst(context, nullptr), 0);
    ASSERT_EQ(uiwsst(context, nullptr), 0);
    ui_window *root = nullptr;
    ASSERT_EQ(uiwsgr(context, &root), 0);
    ASSERT_EQ(uiwnsh(context, root), 0);
    ui_view_attrs panel_place = shown_at(0, 0, 320, 200);
    ui_view *panel = uivwc(context, uidnvc(), root->content, &panel_place, nullptr);
    ASSERT_NE(panel, nullptr);
    const auto pump = [&] {
        int quit = 0;
        uiwsrnb(context, &quit);
    };

    ui_font_request request{};
    request.mask = 0x2 | 0x4;
    request.face = ui_string{const_cast<char *>("Liberation Sans"), -1, 0};
    request.size = 2400;
    ui_font *large = uifnlk(context, &request);
    ASSERT_NE(large, nullptr);
    ui_field_attrs attrs{};
    attrs.mask = 0x20 | 0x1000;
    attrs.value = ui_string{const_cast<char *>("abc"), 3, 0};
    attrs.rendered = 1;
    ui_view_attrs small_place = shown_at(20, 20, 200, 24);
    ui_view *small_field = uific(context, panel, &small_place, &attrs);
    ui_view_attrs large_place = shown_at(20, 70, 200, 60);
    large_place.mask |= 0x20000;
    large_place.font = large;
    ui_view *large_field = uific(context, panel, &large_place, &attrs);
    ASSERT_TRUE(small_field && large_field);
    pump();

    // Clicks right of each field's text: the caret after its last letter.
    int small_x = 180, small_y = 32, large_x = 180, large_y = 100;
    win_client_to_screen(panel->system, &small_x, &small_y);
    win_client_to_screen(panel->system, &large_x, &large_y);
    const std::string idle = std::string("'") + QUENDAL_WAIT_IDLE + "' >/dev/null; ";
    const std::string script = "xdotool mousemove --sync " + std::to_string(small_x) + " " + std::to_string(small_y) +
                               " click 1; " + idle + "xdotool mousemove --sync " + std::to_string(large_x) + " " +
                               std::to_string(large_y) + " click 1; " + idle;
    std::atomic<bool> done{false};
    std::thread person([&] {
        run_command(script);
        done = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && std::chrono::steady_clock::now() < until) {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    person.join();
    ASSERT_TRUE(settle_loop(pump));
    ASSERT_NE(large_field->system, nullptr) << "the shared control does not lie over the field clicked last";

    win_textmetric metrics{};
    win_font_metrics(large->native, &metrics);
    ASSERT_GT(metrics.height, 30) << "the large face is not large";
    TemporaryFolder folder("shared-edit-caret");
    const std::string shot = folder.file("screen.png");
    int status = -1;
    run_command("import -window root '" + shot + "'", &status);
    ASSERT_EQ(status, 0);
    // inside the large field, right of its letters: the caret
    int left = 21, top = 71;
    win_client_to_screen(panel->system, &left, &top);
    const column_run caret = rightmost_column(shot, left, top, 198, 58);
    EXPECT_EQ(caret.length, metrics.height) << "the caret is not as high as the large field's line (column " << caret.x
                                            << ", " << shot << ")";

    EXPECT_EQ(uivwd(context, panel), 0);
    pump();
    EXPECT_EQ(uiwssh(context), 0);
    EXPECT_EQ(uiapsh(context), 0);
    EXPECT_EQ(utcnd(context), 0);
}

}  // namespace
