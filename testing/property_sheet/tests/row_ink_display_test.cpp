// The rows of property_sheet that are not being edited, on a private X server: each value is
// drawn within its row, its descenders whole above the row's bottom line, and a letter reaching
// higher than the row's font holds stops short of the line above, which stays whole.
#include <gtest/gtest.h>

#include "drawn_text.h"
#include "property_sheet_steps.h"

namespace {

using namespace sheet_steps;

// A sheet of two values: Latin letters with descenders, and below them A with a breve and a hook
// above, whose hook stands higher than the sheet's font reaches.
TEST(SheetRowsOnADisplay, EachValueIsDrawnWithinItsRow)
{
    ASSERT_EQ(test_display().error, "");
    const std::string latin = "gyp jpg qqy";
    sheet s("text\tTitle\t" + latin + "\ntext\tName\t\u1EB2\n");
    ASSERT_FALSE(s.window.empty()) << s.said();
    s.idle();
    const std::string shot = s.shot("sheet.png");
    const std::vector<shown_row> rows = rows_on(shot, 340, 240);
    ASSERT_FALSE(rows.empty());
    const auto pixels = read_png(shot, "340x240+0+0");
    const auto at = [&](int x, int y) {
        const auto found = pixels.find({x, y});
        return found == pixels.end() ? 0xFFFFFFu : found->second;
    };
    // The values' column, and the rows' bottom lines across it: lines grey for the most part.
    const int from = rows[0].separator + 1, to = 339;
    std::vector<int> lines;
    for (int y = 0; y < 240; ++y) {
        int greyed = 0;
        for (int x = from; x <= to; ++x)
            greyed += grey(at(x, y));
        if (2 * greyed > to - from + 1)
            lines.push_back(y);
    }
    ASSERT_EQ(lines.size(), 2u) << "a bottom line for each row";
    for (const int line : lines) {
        std::string broken;
        for (int x = from; x <= to; ++x)
            if (!grey(at(x, line)))
                broken += " " + std::to_string(x);
        EXPECT_EQ(broken, "") << "the columns where the line at " << line << " is broken";
    }
    int inked = 0;
    for (int y = lines[1] + 1; y < lines[1] + 8; ++y)
        for (int x = from; x <= to; ++x)
            inked += ink(at(x, y));
    EXPECT_EQ(inked, 0) << "pixels of ink below the last row";
    // The descenders whole: the first value's ink as high as ImageMagick draws its letters.
    int top = -1, bottom = -1;
    for (int y = 0; y < lines[0]; ++y)
        for (int x = from; x <= to; ++x)
            if (ink(at(x, y))) {
                top = top < 0 ? y : top;
                bottom = y;
            }
    const std::string font = trimmed(run_command("fc-match -f '%{file}' Arial"));
    EXPECT_EQ(bottom - top + 1, drawn_text_height(s.folder, latin, font, 11));
    EXPECT_EQ(s.close(), 0) << s.said();
}

}  // namespace
