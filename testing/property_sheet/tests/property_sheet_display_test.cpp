// property_sheet started as a person starts it (an empty environment but for PATH, HOME,
// DISPLAY and NLS_LANG) on a private X server: its rows found on the screenshot, a text row, a
// pop-list row and a combo row edited in place with xdotool, and the changes read from the file
// it writes; the name and value columns measured on the screenshot with ImageMagick.
#include <gtest/gtest.h>

#include "property_sheet_steps.h"

namespace {

using namespace sheet_steps;

// Each property's value starts at one column whatever its level, and each name at its level's
// indent: the top-level Title left of Name and Alignment, which stand one indent further in.
TEST(PropertySheetOnADisplay, TheValuesStandInOneColumnAndTheNamesAtTheirLevels)
{
    ASSERT_EQ(test_display().error, "");
    sheet s(kRows);
    ASSERT_FALSE(s.window.empty()) << s.said();
    s.idle();
    const std::vector<shown_row> rows = rows_on(s.shot("sheet.png"), 340, 240);
    ASSERT_EQ(rows.size(), 6u) << s.said();
    // Title, General, Name, Alignment, Font, Face: properties have a name and a value
    for (size_t i : {0, 2, 3, 5})
        ASSERT_EQ(rows[i].pieces.size(), 2u) << i;
    const int value = rows[0].pieces[1].first;
    for (size_t i : {2, 3, 5})
        EXPECT_EQ(rows[i].pieces[1].first, value) << i;
    // (a letter's ink starts a pixel either side of where it is drawn)
    EXPECT_NEAR(rows[2].pieces[0].first, rows[3].pieces[0].first, 1);
    EXPECT_NEAR(rows[2].pieces[0].first, rows[5].pieces[0].first, 1);
    EXPECT_GT(rows[2].pieces[0].first, rows[0].pieces[0].first + 8);
    // the line after the names stands at one column on every property's row, between the
    // longest name and the values
    for (size_t i : {0, 2, 3, 5}) {
        EXPECT_EQ(rows[i].separator, rows[0].separator) << i;
        EXPECT_LT(rows[i].pieces[0].second, rows[0].separator) << i;
    }
    EXPECT_LE(rows[0].separator, value);
    EXPECT_EQ(s.close(), 0) << s.said();
}

// A person's edits, each read from what the host writes: a text longer than the old one typed
// over the selected value and Return, the field still showing it; a pop list stepped twice with Return; a combo box's text selected with the keys
// and typed over, handed over when the person clicks another row. Leaving the pop list hands
// over nothing more: its last entry was handed over already.
TEST(PropertySheetOnADisplay, TextPopListAndComboRowsEditedInPlaceReachTheOwner)
{
    ASSERT_EQ(test_display().error, "");
    sheet s(kRows);
    ASSERT_FALSE(s.window.empty()) << s.said();
    s.idle();
    const std::vector<shown_row> rows = rows_on(s.shot("sheet.png"), 340, 240);
    ASSERT_EQ(rows.size(), 6u) << s.said();
    const int value = rows[0].pieces.back().first + 4;
    s.click(value, rows[2].middle());
    s.keys("type DEPARTMENT");
    s.keys("key Return");
    // the field stays open over the row the sheet drew again, and still shows the text: ink in
    // the letters' rows from where the old value ended on
    const int from = rows[2].pieces[1].second + 2, top = rows[2].top, height = rows[2].bottom - rows[2].top;
    int inked = 0;
    for (const auto &[at, rgb] : read_png(s.shot("typed.png"), std::to_string(330 - from) + "x" +
                                                                   std::to_string(height) + "+" + std::to_string(from) +
                                                                   "+" + std::to_string(top)))
        inked += ink(rgb);
    EXPECT_GT(inked, 40) << "the typed text is not shown";
    s.click(value, rows[3].middle());
    s.keys("key Return");
    s.keys("key Return");
    s.click(value, rows[5].middle());
    s.keys("key Home shift+End");
    s.keys("type Helvetica");
    s.click(value, rows[0].middle());
    EXPECT_EQ(s.changes(), (std::vector<std::string>{"Name\tDEPARTMENT", "Alignment\tCenter\t1",
                                                     "Alignment\tRight\t2", "Face\tHelvetica\t-1"}))
        << s.said();
    EXPECT_EQ(s.close(), 0) << s.said();
}

struct hebrew_case {
    const char *name;
    const char *typed;   // in UTF-8, in the order it is typed
};

void PrintTo(const hebrew_case &k, std::ostream *os) { *os << k.name; }

struct HebrewInAnEditField : ::testing::TestWithParam<hebrew_case> {};

// Hebrew typed into the Title row's field shows in the order it is read: the field's ink is
// exactly that of ImageMagick's unsmoothed drawing, in the font fontconfig names for Hebrew, of
// the text as fribidi puts it in visual order (ImageMagick draws characters in the order given);
// Return hands the typed text, in typing order, to the owner.
TEST_P(HebrewInAnEditField, ShowsInTheOrderItIsRead)
{
    ASSERT_EQ(test_display().error, "");
    const std::string typed = GetParam().typed;
    ASSERT_TRUE(put_characters_on_keyboard(typed));
    const std::string font = hebrew_font();
    ASSERT_FALSE(font.empty()) << "no font of the machine holds Hebrew";
    const std::string visual = visual_order(typed);
    ASSERT_FALSE(visual.empty()) << "fribidi must be installed (scripts/setup)";
    ASSERT_NE(visual, typed);
    sheet s("text\tTitle\tPay\n");
    ASSERT_FALSE(s.window.empty()) << s.said();
    s.idle();
    std::vector<shown_row> rows = rows_on(s.shot("before.png"), 340, 240);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].pieces.size(), 2u);
    const int value = rows[0].pieces[1].first;
    s.click(value + 2, rows[0].middle());
    s.keys("type " + quoted(typed));
    // the field's text, from where the value stood to the field's right, over the height of the
    // row's letters; the caret, after the letter typed last, stands at the text's left end and is
    // left out
    const std::string shown = s.shot("typed.png");
    const int top = std::max(0, rows[0].top - 3);
    const std::vector<int> caret = caret_columns(shown, value - 3, top, 300 - value, rows[0].bottom + 2 - top,
                                                 rows[0].bottom - rows[0].top + 1);
    ASSERT_EQ(caret.size(), 1u);
    EXPECT_LE(caret[0], value);
    EXPECT_EQ(ink_unlike_drawing(s.folder, shown, caret[0] + 1, rows[0].top, 297 - caret[0],
                                 rows[0].bottom - rows[0].top + 1, visual, font),
              "");
    s.keys("key Return");
    EXPECT_EQ(s.changes(), std::vector<std::string>{"Title\t" + typed}) << s.said();
    EXPECT_EQ(s.close(), 0) << s.said();
}

INSTANTIATE_TEST_SUITE_P(Words, HebrewInAnEditField,
                         ::testing::Values(hebrew_case{"Shalom", "\u05E9\u05DC\u05D5\u05DD"},
                                           hebrew_case{"Olam", "\u05E2\u05D5\u05DC\u05DD"}),
                         [](const ::testing::TestParamInfo<hebrew_case> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
