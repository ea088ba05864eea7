// vg1mai's edits in the reading direction its user's language gives (LANG): a typed text grows
// from where it was started the way the page runs, while it is typed and once it stands on the
// page, a pane scrolled or not; the line a split box drags stands over the scroll bar it comes
// from, under the pointer. What the screen shows is compared, picture against picture, with
// ImageMagick.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "vg1mai_session.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

using namespace vg1mai_session;

// The columns of the screen, from the first to the last, where two pictures differ inside a box
// of the screen (x, y, width, height); {-1, -1} where they do not.
struct span {
    int left = -1, right = -1;
};
span changed(const std::string &a, const std::string &b, int x, int y, int width, int height) {
    const std::string box = std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" +
                            std::to_string(y);
    const std::string bounds =
        run_command("convert " + a + " " + b + " -crop " + box + " +repage -compose difference -composite " +
                    "-colorspace gray -threshold 25% -format '%[fx:maxima.r] %@' info: 2>/dev/null");
    int any = 0, w = 0, h = 0, at_x = 0, at_y = 0;
    if (std::sscanf(bounds.c_str(), "%d %dx%d+%d+%d", &any, &w, &h, &at_x, &at_y) != 5 || !any)
        return {};
    return {x + at_x, x + at_x + w - 1};
}

// A text typed with the Tools menu's text tool after a click on the page: while it is typed and
// once a click elsewhere ends it, it starts at the click and runs right, or, right to left, ends
// at the click and runs left. The pane scrolled a page to the right first (its horizontal bar's
// track, right of the thumb, clicked) shows it where it is typed all the same.
TEST(PageDirectionEdits, ATypedTextGrowsFromWhereItWasStartedTheWayThePageRuns) {
    ASSERT_EQ(test_display().error, "");
    struct text_case {
        const char *name;
        std::vector<std::string> settings;
        bool scrolled, right_to_left;
        const char *text = "Hello world";
    };
    const text_case cases[] = {
        {"left to right", {}, false, false},
        {"left to right, scrolled", {}, true, false},
        {"right to left", {"LANG=he_IL.UTF-8"}, false, true},
        {"right to left, scrolled", {"LANG=he_IL.UTF-8"}, true, true},
        // joined letters, narrower than the letters alone
        {"Arabic words", {"LANG=ar_EG.UTF-8", "NLS_LANG=AMERICAN_AMERICA.UTF8"}, false, true, "\u0633\u0644\u0627\u0645 \u0639\u0627\u0644\u0645"},
    };
    constexpr int kClickX = kStrip + 300, kClickY = 400;
    for (const text_case &c : cases) {
        SCOPED_TRACE(c.name);
        Resources resources;
        ProgramRun run(resources, "x11", "", MMMW_SHARE, c.settings);
        const std::string main = settled_main();
        ASSERT_FALSE(main.empty()) << slurp(run.out);
        if (c.scrolled)
            act("mousemove " + std::to_string(c.right_to_left ? kStrip + 200 : 500) + " 688 click --delay 0 1");
        choose(kToolsX, kTextY);
        act("mousemove " + std::to_string(kClickX) + " " + std::to_string(kClickY) + " click --delay 0 1");
        // letters past ASCII on keys of their own, the editor told of the new map
        ASSERT_TRUE(put_characters_on_keyboard(c.text));
        ASSERT_TRUE(wait_until_all_idle());
        const std::string before = shot(resources, "before");
        act("type --delay 30 '" + std::string(c.text) + "'");
        const std::string typing = shot(resources, "typing");
        act("mousemove " + std::to_string(kStrip + 400) + " 600 click --delay 0 1");
        const std::string ended = shot(resources, "ended");
        // A band of the page across the click, clear of the grid's horizontal lines and of the
        // vertical ruler, whose marker follows the pointer.
        const span typed = changed(before, typing, 80, kClickY - 12, 580, 26);
        const span placed = changed(before, ended, 80, kClickY - 12, 580, 26);
        SCOPED_TRACE("typed " + std::to_string(typed.left) + ".." + std::to_string(typed.right) + ", placed " +
                     std::to_string(placed.left) + ".." + std::to_string(placed.right));
        ASSERT_GE(typed.left, 0) << "nothing typed shows: " << typing;
        ASSERT_GE(placed.left, 0) << "the text is not on the page: " << ended;
        // What is typed takes the room the text takes on the page (the caret's column and a
        // handle aside): joined letters are laid out as wide as they are drawn.
        EXPECT_NEAR(typed.right - typed.left, placed.right - placed.left, 4) << typing << " " << ended;
        // The caret's column, and the handles of the selected text (4 pixels out), aside.
        if (c.right_to_left) {
            EXPECT_NEAR(typed.right, kClickX, 4) << typing;
            EXPECT_LT(typed.left, kClickX - 40) << typing;
            EXPECT_NEAR(placed.right, kClickX, 6) << ended;
            EXPECT_LT(placed.left, kClickX - 40) << ended;
        } else {
            EXPECT_NEAR(typed.left, kClickX, 4) << typing;
            EXPECT_GT(typed.right, kClickX + 40) << typing;
            EXPECT_NEAR(placed.left, kClickX, 6) << ended;
            EXPECT_GT(placed.right, kClickX + 40) << ended;
        }
        ASSERT_TRUE(send_delete_window(uint32_t(std::stoul(main))));
        EXPECT_EQ(run.status(), 0) << slurp(run.out);
    }
}

// The split boxes in the corner between the scroll bars (at the pane's bottom right, right to
// left at its bottom left), each pressed and dragged: the vertical box's line stands under the
// pointer, the horizontal box's line across the vertical scroll bar's strip at the pointer's
// height, on whichever side the bar stands. Each drag goes back to its box before the release,
// which splits nothing.
TEST(PageDirectionEdits, ASplitBoxDragsItsLineUnderThePointerOnTheScrollBarsSide) {
    ASSERT_EQ(test_display().error, "");
    struct split_case {
        const char *name;
        std::vector<std::string> settings;
        int vertical_x, horizontal_x, bar_x;  // the boxes' middles and the vertical bar's left edge
    };
    const split_case cases[] = {
        {"left to right", {}, 686, 695, 684},
        {"right to left", {"LANG=he_IL.UTF-8"}, 56, 48, kStrip},
    };
    constexpr int kVerticalY = 690, kHorizontalY = 683, kBar = 16;
    for (const split_case &c : cases) {
        SCOPED_TRACE(c.name);
        Resources resources;
        ProgramRun run(resources, "x11", "", MMMW_SHARE, c.settings);
        const std::string main = settled_main();
        ASSERT_FALSE(main.empty()) << slurp(run.out);
        // Each line is drawn over a strip the drag lays over the bar: two places of the line
        // are told apart by what changes between them.
        act("mousemove " + std::to_string(c.vertical_x) + " " + std::to_string(kVerticalY) + " mousedown 1 ; " +
            "mousemove 250 " + std::to_string(kVerticalY));
        const std::string vertical_from = shot(resources, "vertical-from");
        act("mousemove 300 " + std::to_string(kVerticalY));
        const std::string vertical = shot(resources, "vertical");
        act("mousemove " + std::to_string(c.vertical_x) + " " + std::to_string(kVerticalY) + " ; mouseup 1");
        const span line = changed(vertical_from, vertical, 276, kVerticalY - 5, 124, 10);
        EXPECT_NEAR(line.left, 297, 3) << vertical;
        EXPECT_NEAR(line.right, 302, 3) << vertical;

        act("mousemove " + std::to_string(c.horizontal_x) + " " + std::to_string(kHorizontalY) + " mousedown 1 ; " +
            "mousemove " + std::to_string(c.horizontal_x) + " 450");
        const std::string horizontal_from = shot(resources, "horizontal-from");
        act("mousemove " + std::to_string(c.horizontal_x) + " 400");
        const std::string horizontal = shot(resources, "horizontal");
        act("mousemove " + std::to_string(c.horizontal_x) + " " + std::to_string(kHorizontalY) + " ; mouseup 1");
        const span across = changed(horizontal_from, horizontal, 0, 395, 700, 10);
        EXPECT_NEAR(across.left, c.bar_x, 2) << horizontal;
        EXPECT_NEAR(across.right, c.bar_x + kBar - 1, 2) << horizontal;

        ASSERT_TRUE(send_delete_window(uint32_t(std::stoul(main))));
        EXPECT_EQ(run.status(), 0) << slurp(run.out);
    }
}

} // namespace
