// The frame of a row of property_sheet whose value is edited in place, on a private X server: the
// lines across the row below the field are whole, whatever letters the value had before.
#include <gtest/gtest.h>

#include "property_sheet_steps.h"

namespace {

using namespace sheet_steps;

// How the lines across a row (from the column after the names to the sheet's right part) are
// broken: each line mostly ink or mostly grey must be so from end to end. "" when none is
// broken; `lines` counts the lines seen.
std::string broken_lines(const std::string &png, int from, int top, int bottom, int *lines)
{
    const int width = 340 - from, height = bottom - top + 1;
    const auto pixels = read_png(png, std::to_string(width) + "x" + std::to_string(height) + "+" +
                                          std::to_string(from) + "+" + std::to_string(top));
    std::string broken;
    *lines = 0;
    for (int y = 0; y < height; ++y) {
        std::vector<int> inked, greyed;
        for (int x = 0; x < width; ++x) {
            const auto found = pixels.find({x, y});
            const uint32_t rgb = found == pixels.end() ? 0xFFFFFF : found->second;
            if (ink(rgb)) inked.push_back(from + x);
            else if (grey(rgb)) greyed.push_back(from + x);
        }
        const auto gaps = [&](const std::vector<int> &kept, const char *what) {
            if (2 * int(kept.size()) > width && int(kept.size()) < width)
                broken += std::string(what) + " line " + std::to_string(top + y) + " has " +
                          std::to_string(width - int(kept.size())) + " pixels missing; ";
        };
        if (2 * int(inked.size()) > width || 2 * int(greyed.size()) > width) ++*lines;
        gaps(inked, "ink");
        gaps(greyed, "grey");
    }
    return broken;
}

// A value whose letters reach below the line, chosen with a click and then typed over: the
// field stands in the row, and under it the row's frame is unbroken where the old value's
// descenders were.
TEST(EditedRowOnADisplay, KeepsItsFrameWholeUnderTheField)
{
    ASSERT_EQ(test_display().error, "");
    sheet s("text\tTitle\tgyp jpg qqy\ntext\tName\tEMP\n");
    ASSERT_FALSE(s.window.empty()) << s.said();
    s.idle();
    const std::vector<shown_row> rows = rows_on(s.shot("sheet.png"), 340, 240);
    ASSERT_EQ(rows.size(), 2u) << s.said();
    ASSERT_EQ(rows[0].pieces.size(), 2u) << "the name and the value";
    const int from = rows[0].separator + 1, top = std::max(0, rows[0].top - 3), bottom = rows[1].top - 2;
    s.click(rows[0].pieces[1].first + 2, rows[0].middle());
    int lines = 0;
    EXPECT_EQ(broken_lines(s.shot("chosen.png"), from, top, bottom, &lines), "") << "the value chosen";
    EXPECT_GE(lines, 1) << "no line of the highlighted row's frame below the field";
    s.keys("type ABC");
    EXPECT_EQ(broken_lines(s.shot("typed.png"), from, top, bottom, &lines), "") << "typed over";
    EXPECT_GE(lines, 1);
    EXPECT_EQ(s.close(), 0) << s.said();
}

}  // namespace
