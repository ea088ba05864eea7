// The caret of a text field of property_sheet on a private X server, found on screenshots with
// ImageMagick: a black column as high as the line, where typing goes as the line is shown, in
// the focused field only and not while characters are chosen.
#include <gtest/gtest.h>

#include "property_sheet_steps.h"

namespace {

using namespace sheet_steps;

const char kTwoRows[] = "text\tTitle\tPay\ntext\tName\tEMP\n";

// The caret columns of each row of the sheet, right of the line after the names.
struct carets_seen {
    std::vector<int> title, name;
};

carets_seen carets_on(const std::string &png, const std::vector<shown_row> &rows)
{
    // a few pixels above and below the row's letters, where a line's caret reaches; the field
    // that edits a value lies over the line after the names
    const auto in = [&](const shown_row &row) {
        const int from = row.separator - 1, top = std::max(0, row.top - 3);
        return caret_columns(png, from, top, 340 - from, row.bottom + 2 - top, row.bottom - row.top + 1);
    };
    return {in(rows[0]), in(rows[1])};
}

// The rightmost ink of the letters of a row's value: the caret's column and the lines across
// the row (the edited field's underline) left out.
int ink_right_of(const std::string &png, const shown_row &row, int caret)
{
    const int from = row.separator + 1, top = std::max(0, row.top - 3), height = row.bottom + 2 - top;
    const auto pixels = read_png(png, std::to_string(340 - from) + "x" + std::to_string(height) + "+" +
                                          std::to_string(from) + "+" + std::to_string(top));
    std::vector<int> across(size_t(height), 0);
    for (const auto &[at, rgb] : pixels)
        across[size_t(at.second)] += ink(rgb);
    int right = -1;
    for (const auto &[at, rgb] : pixels)
        if (from + at.first != caret && ink(rgb) && across[size_t(at.second)] < (340 - from) / 2)
            right = std::max(right, from + at.first);
    return right;
}

// A click on a row's value chooses the whole value, which shows no caret; End, typing, Home and
// a click put it where the next letter goes, against the letters as they are drawn; the row
// left for another keeps none, and the whole window never shows two.
TEST(CaretOnADisplay, StandsWhereTypingGoesInTheFocusedFieldOnly)
{
    ASSERT_EQ(test_display().error, "");
    sheet s(kTwoRows);
    ASSERT_FALSE(s.window.empty()) << s.said();
    s.idle();
    const std::vector<shown_row> rows = rows_on(s.shot("sheet.png"), 340, 240);
    ASSERT_EQ(rows.size(), 2u) << s.said();
    ASSERT_EQ(rows[0].pieces.size(), 2u);
    const int value = rows[0].pieces[1].first;
    carets_seen seen = carets_on(s.shot("unfocused.png"), rows);
    EXPECT_TRUE(seen.title.empty() && seen.name.empty()) << "a caret with no field focused";

    s.click(value + 2, rows[0].middle());
    seen = carets_on(s.shot("chosen.png"), rows);
    EXPECT_TRUE(seen.title.empty() && seen.name.empty()) << "a caret over the chosen value";

    s.keys("key End");
    const std::string end = s.shot("end.png");
    seen = carets_on(end, rows);
    ASSERT_EQ(seen.title.size(), 1u) << "End";
    EXPECT_TRUE(seen.name.empty());
    const int after_pay = seen.title[0];
    EXPECT_GT(after_pay, ink_right_of(end, rows[0], after_pay)) << "the caret is not after the value";
    EXPECT_LE(after_pay, ink_right_of(end, rows[0], after_pay) + 3);

    s.keys("type xyz");
    const std::string typed = s.shot("typed.png");
    seen = carets_on(typed, rows);
    ASSERT_EQ(seen.title.size(), 1u) << "typing";
    EXPECT_GT(seen.title[0], after_pay + 10) << "the caret did not follow the letters typed";
    EXPECT_GT(seen.title[0], ink_right_of(typed, rows[0], seen.title[0]));
    EXPECT_LE(seen.title[0], ink_right_of(typed, rows[0], seen.title[0]) + 3);

    s.keys("key Home");
    seen = carets_on(s.shot("home.png"), rows);
    ASSERT_EQ(seen.title.size(), 1u) << "Home";
    EXPECT_LE(seen.title[0], value) << "the caret is not before the first letter";
    EXPECT_GE(seen.title[0], value - 3);

    // a click between the value's letters, nearer the boundary after its second one than any
    // other: the caret is on that boundary, within the gap the letters leave
    const int click = (after_pay + value) / 2;
    s.click(click, rows[0].middle());
    seen = carets_on(s.shot("clicked.png"), rows);
    ASSERT_EQ(seen.title.size(), 1u) << "a click";
    EXPECT_NEAR(seen.title[0], click, 5);

    s.click(value + 2, rows[1].middle());
    s.keys("key Home");
    seen = carets_on(s.shot("other.png"), rows);
    EXPECT_TRUE(seen.title.empty()) << "the row left keeps a caret";
    ASSERT_EQ(seen.name.size(), 1u) << "Home in the other row";
    EXPECT_LE(seen.name[0], value);
    EXPECT_EQ(s.close(), 0) << s.said();
}

// Hebrew typed over the value is drawn right to left: the caret after the letter typed last
// stands at the text's left end, Home puts it at the right end (before the first letter read),
// and Left moves it one letter left on the screen.
TEST(CaretOnADisplay, StandsWhereRightToLeftTextIsShownToGo)
{
    ASSERT_EQ(test_display().error, "");
    const std::string typed = "\u05E9\u05DC\u05D5\u05DD";
    ASSERT_TRUE(put_characters_on_keyboard(typed));
    ASSERT_FALSE(hebrew_font().empty()) << "no font of the machine holds Hebrew";
    sheet s(kTwoRows);
    ASSERT_FALSE(s.window.empty()) << s.said();
    s.idle();
    const std::vector<shown_row> rows = rows_on(s.shot("sheet.png"), 340, 240);
    ASSERT_EQ(rows.size(), 2u) << s.said();
    const int value = rows[0].pieces[1].first;
    s.click(value + 2, rows[0].middle());
    s.keys("type " + quoted(typed));
    const std::string shown = s.shot("typed.png");
    carets_seen seen = carets_on(shown, rows);
    ASSERT_EQ(seen.title.size(), 1u) << "after typing";
    const int right = ink_right_of(shown, rows[0], seen.title[0]);
    EXPECT_LE(seen.title[0], value) << "the caret is not at the left end of the text";
    EXPECT_GE(seen.title[0], value - 3);

    s.keys("key Home");
    const std::string home = s.shot("home.png");
    seen = carets_on(home, rows);
    ASSERT_EQ(seen.title.size(), 1u) << "Home";
    EXPECT_GT(seen.title[0], right - 1) << "the caret is not at the right end of the text";
    EXPECT_LE(seen.title[0], right + 3);

    s.keys("key Left");
    seen = carets_on(s.shot("left.png"), rows);
    ASSERT_EQ(seen.title.size(), 1u) << "Left";
    EXPECT_LT(seen.title[0], right - 3) << "Left did not move the caret left";
    EXPECT_GT(seen.title[0], value + 2);
    EXPECT_EQ(s.close(), 0) << s.said();
}

}  // namespace
