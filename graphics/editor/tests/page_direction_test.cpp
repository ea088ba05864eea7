// vg1mai in the reading direction its user's language gives (LANG): the arrow keys move the
// selection the way the page runs, and in a right-to-left session the page runs from the right,
// its vertical ruler and scroll bar on the other side. The outcome is read from the metafile the
// program exports and from the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "vg1mai_session.h"
#include "xvfb_server.h"

namespace {

using namespace vg1mai_session;

// The x of the first RECTANGLE element of a 16-bit metafile (the drawn rectangle comes before
// any text's box), or -1 without one.
int32_t first_rectangle_x(const std::string &file) {
    bool whole = false;
    for (const cgm_element &e : cgm_elements(slurp(file), &whole))
        if (e.cls == 4 && e.id == 11 && e.parameters.size() == 8)
            return std::min(signed_at(e.parameters, 0, 2), signed_at(e.parameters, 4, 2));
    return -1;
}

struct direction_case {
    const char *name;
    std::vector<std::string> settings;
    const char *key;
    int sign; // which way the rectangle's x goes
};

// A rectangle drawn (it stays selected), exported, moved by ten presses of one arrow key and
// exported again.
TEST(PageDirection, TheArrowKeysMoveTheSelectionTheWayThePageRuns) {
    ASSERT_EQ(test_display().error, "");
    const direction_case cases[] = {
        {"left to right, Left", {}, "Left", -1},
        {"left to right, Right", {}, "Right", +1},
        {"right to left, Left", {"LANG=he_IL.UTF-8"}, "Left", +1},
        {"right to left, Right", {"LANG=he_IL.UTF-8"}, "Right", -1},
    };
    for (const direction_case &c : cases) {
        SCOPED_TRACE(c.name);
        Resources resources;
        const std::string before = resources.folder.file("before.cgm"), after = resources.folder.file("after.cgm");
        ProgramRun run(resources, "x11", "", MMMW_SHARE, c.settings);
        const std::string main = settled_main();
        ASSERT_FALSE(main.empty()) << slurp(run.out);
        choose(kToolsX, kRectangleY);
        drag(kStrip + 200, 150, kStrip + 300, 220);
        ASSERT_NO_FATAL_FAILURE(export_metafile(before, false));
        ASSERT_TRUE(once_idle([&] { return first_rectangle_x(before) >= 0; })) << slurp(run.out);
        act("key --delay 20 " + std::string(c.key) + " " + c.key + " " + c.key + " " + c.key + " " + c.key + " " +
            c.key + " " + c.key + " " + c.key + " " + c.key + " " + c.key);
        ASSERT_NO_FATAL_FAILURE(export_metafile(after, false));
        ASSERT_TRUE(once_idle([&] { return first_rectangle_x(after) >= 0; })) << slurp(run.out);
        // Ten pixels at 96 dots per inch, in sixteenths of drawing units (16-bit VDC of a 15 by 20
        // inch page): 10 * 8192 / 96 / 16 = 53.
        const int32_t moved = first_rectangle_x(after) - first_rectangle_x(before);
        EXPECT_NEAR(moved, c.sign * 53, 3) << first_rectangle_x(before) << " -> " << first_rectangle_x(after);
        ASSERT_TRUE(send_delete_window(uint32_t(std::stoul(main))));
        EXPECT_EQ(run.status(), 0) << slurp(run.out);
    }
}

// The left and right x of every RECTANGLE element of a 16-bit metafile, in the file's order.
std::vector<std::pair<int32_t, int32_t>> rectangle_spans(const std::string &file) {
    bool whole = false;
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const cgm_element &e : cgm_elements(slurp(file), &whole))
        if (e.cls == 4 && e.id == 11 && e.parameters.size() == 8) {
            const int32_t a = signed_at(e.parameters, 0, 2), b = signed_at(e.parameters, 4, 2);
            out.emplace_back(std::min(a, b), std::max(a, b));
        }
    return out;
}

// Two rectangles drawn, one near the pane's left side and one right of it, then exported. Left to
// right the first lies left of the second on the page; right to left the page runs from the
// right, so the first lies right of the second, and both lie on the page's first 6.5 inches (the
// pane starts at the page's right edge). Right to left the vertical scroll bar, whose up arrow is
// dark, stands at the pane's left side, where left to right the rulers' empty corner is.
TEST(PageDirection, RightToLeftThePageRunsFromTheRightWithTheBarsOnTheOtherSide) {
    ASSERT_EQ(test_display().error, "");
    struct side_case {
        const char *name;
        std::vector<std::string> settings;
        bool mirrored;
    };
    const side_case cases[] = {{"left to right", {}, false}, {"right to left", {"LANG=he_IL.UTF-8"}, true}};
    // 6.5 inches in sixteenths of drawing units (16-bit VDC of the 15 by 20 inch page).
    constexpr int32_t kShownWidth = 6 * 512 + 256;
    for (const side_case &c : cases) {
        SCOPED_TRACE(c.name);
        Resources resources;
        const std::string file = resources.folder.file("two.cgm");
        ProgramRun run(resources, "x11", "", MMMW_SHARE, c.settings);
        const std::string main = settled_main();
        ASSERT_FALSE(main.empty()) << slurp(run.out);
        const int arrow = darkest("12x12+45+22");
        choose(kToolsX, kRectangleY);
        drag(kStrip + 100, 150, kStrip + 200, 220);
        choose(kToolsX, kRectangleY);
        drag(kStrip + 400, 300, kStrip + 500, 370);
        ASSERT_NO_FATAL_FAILURE(export_metafile(file, false));
        ASSERT_TRUE(once_idle([&] { return rectangle_spans(file).size() == 2; })) << slurp(run.out);
        const auto spans = rectangle_spans(file);
        ASSERT_EQ(spans.size(), 2u);
        const auto &first = spans[0], &second = spans[1];
        SCOPED_TRACE(std::to_string(first.first) + ".." + std::to_string(first.second) + " and " +
                     std::to_string(second.first) + ".." + std::to_string(second.second));
        if (c.mirrored) {
            EXPECT_GT(first.first, second.second) << "the first rectangle lies right of the second on the page";
            EXPECT_LT(arrow, 60) << "the vertical scroll bar's up arrow at the pane's left";
        } else {
            EXPECT_LT(first.second, second.first) << "the first rectangle lies left of the second on the page";
            EXPECT_GT(arrow, 150) << "the rulers' empty corner at the pane's left";
        }
        // Both as wide as drawn, 100 pixels (an inch on the test display, 512 in the file, give or
        // take a pixel's rounding at either end), each where the pane shows the page's start.
        for (const auto &s : spans) {
            EXPECT_NEAR(s.second - s.first, 512, 12);
            EXPECT_GE(s.first, 0);
            EXPECT_LT(s.second, kShownWidth);
        }
        ASSERT_TRUE(send_delete_window(uint32_t(std::stoul(main))));
        EXPECT_EQ(run.status(), 0) << slurp(run.out);
    }
}

// A guide dragged out of the vertical ruler (at the pane's left, or right to left at its right)
// stands where it was let go, follows a drag along the page and goes when dropped back on the
// ruler: the darkest pixel of a thin column where the dashed line should or should not be.
TEST(PageDirection, AGuideFromTheVerticalRulerStandsWhereItWasLetGoInEitherDirection) {
    ASSERT_EQ(test_display().error, "");
    struct guide_case {
        const char *name;
        std::vector<std::string> settings;
        int ruler_x; // on the screen
    };
    const guide_case cases[] = {{"left to right", {}, kStrip + 7}, {"right to left", {"LANG=he_IL.UTF-8"}, 688}};
    // Columns between two horizontal grid lines (an inch apart from 1.0 on the vertical ruler),
    // clear of the vertical ones and of the guides' drags.
    const auto column = [](int x) { return darkest("3x70+" + std::to_string(x - 1) + "+460"); };
    const auto drag_to = [](int x1, int y1, int x2, int y2) {
        act("mousemove " + std::to_string(x1) + " " + std::to_string(y1) + " mousedown 1 ; mousemove " +
            std::to_string((x1 + x2) / 2) + " " + std::to_string(y2) + " ; mousemove " + std::to_string(x2) + " " +
            std::to_string(y2) + " ; mouseup 1");
    };
    for (const guide_case &c : cases) {
        SCOPED_TRACE(c.name);
        Resources resources;
        ProgramRun run(resources, "x11", "", MMMW_SHARE, c.settings);
        const std::string main = settled_main();
        ASSERT_FALSE(main.empty()) << slurp(run.out);
        ASSERT_GT(column(400), 200) << "the page starts without a guide there";
        drag_to(c.ruler_x, 300, 400, 300);
        EXPECT_LT(column(400), 100) << "the guide where it was let go";
        drag_to(400, 550, 450, 550);
        EXPECT_GT(column(400), 200) << "the guide left its old place";
        EXPECT_LT(column(450), 100) << "the guide where it was dragged";
        drag_to(450, 550, c.ruler_x, 550);
        EXPECT_GT(column(450), 200) << "the guide dropped on the ruler is gone";
        ASSERT_TRUE(send_delete_window(uint32_t(std::stoul(main))));
        EXPECT_EQ(run.status(), 0) << slurp(run.out);
    }
}

} // namespace
