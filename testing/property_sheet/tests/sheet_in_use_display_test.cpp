// property_sheet in a person's hands on a private X server: a pop list's drop-down opened and
// closed again leaves the rows it lay over on the screen; a Hebrew value's caret, clicks and
// selection go by the letters as they are shown, the text handed over read back from the file
// the host writes; a Hebrew name shows in the order it is read, measured against ImageMagick; a
// sheet taller than its window scrolls with its bar.
#include <gtest/gtest.h>

#include "property_sheet_steps.h"

namespace {

using namespace sheet_steps;

// Alignment's pop list opened with its drop button lies over the Font and Face rows; closed with
// the button again, the screen below the box is what it was before the list opened.
TEST(SheetPopListOnADisplay, AClosedListLeavesTheRowsItLayOverShown)
{
    ASSERT_EQ(test_display().error, "");
    sheet s(kRows);
    ASSERT_FALSE(s.window.empty()) << s.said();
    s.idle();
    const std::string before = s.shot("before.png");
    const std::vector<shown_row> rows = rows_on(before, 340, 240);
    ASSERT_EQ(rows.size(), 6u) << s.said();
    s.click(rows[3].pieces.back().first + 4, rows[3].middle());
    // the box's drop button: the arrow at the right end of the edited row
    const std::vector<shown_row> editing = rows_on(s.shot("editing.png"), 340, 240);
    ASSERT_EQ(editing.size(), 6u);
    const int button = (editing[3].pieces.back().first + editing[3].pieces.back().second) / 2;
    ASSERT_GT(button, rows[3].pieces.back().second);
    const std::string below = "340x" + std::to_string(240 - rows[4].top + 1) + "+0+" + std::to_string(rows[4].top - 1);
    auto unlike_before = [&](const std::string &shot) {
        return trimmed(run_command("compare -metric AE " + quoted(before) + "[" + below + "] " + quoted(shot) + "[" +
                                   below + "] null: 2>&1"));
    };
    s.click(button, editing[3].middle());
    EXPECT_NE(unlike_before(s.shot("open.png")), "0") << "the list did not open";
    s.click(button, editing[3].middle());
    EXPECT_EQ(unlike_before(s.shot("closed.png")), "0");
    EXPECT_EQ(s.changes(), std::vector<std::string>{}) << s.said();
    EXPECT_EQ(s.close(), 0) << s.said();
}

// The Title row's value, typed ש ל ו ם, is shown ם ו ל ש from the left.
const char kHebrewValue[] = "\u05E9\u05DC\u05D5\u05DD";
const char kBet[] = "\u05D1";

enum class second_click { left_of_value, on_third_letter_shown, right_of_value };

struct caret_case {
    const char *name;
    second_click at;
    const char *keys;       // xdotool keys pressed after the click, before ב is typed
    const char *expected;   // the value handed over, in typing order
};

void PrintTo(const caret_case &k, std::ostream *os) { *os << k.name; }

struct CaretInAHebrewValue : ::testing::TestWithParam<caret_case> {};

// A click on the name opens the value's field; a second click puts the caret, the keys move it,
// ב is typed and Return hands the value over. Where ב lands says where the caret stood: against
// the letter clicked on, or past the letters the keys went over as they are shown (ל's right
// side is between ש and ל in typing order; the left end of the value is the end of the text).
TEST_P(CaretInAHebrewValue, FollowsTheLettersAsTheyAreShown)
{
    ASSERT_EQ(test_display().error, "");
    const caret_case &k = GetParam();
    ASSERT_TRUE(put_characters_on_keyboard(kBet));
    const std::string font = hebrew_font();
    ASSERT_FALSE(font.empty()) << "no font of the machine holds Hebrew";
    const std::string visual = visual_order(kHebrewValue);
    ASSERT_EQ(visual, "\u05DD\u05D5\u05DC\u05E9") << "fribidi must be installed (scripts/setup)";
    sheet s(std::string("text\tTitle\t") + kHebrewValue + "\n");
    ASSERT_FALSE(s.window.empty()) << s.said();
    s.idle();
    const std::vector<shown_row> rows = rows_on(s.shot("before.png"), 340, 240);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].pieces.size(), 2u);
    const auto [left, right] = rows[0].pieces[1];
    int x = left - 3;
    if (k.at == second_click::right_of_value)
        x = right + 4;
    if (k.at == second_click::on_third_letter_shown) {
        // a pixel inside the right edge of ל's ink: ImageMagick's ink of the first three letters shown
        int status = 0;
        const std::string width = run_command("convert -font '" + font + "' -density 72 -pointsize 11 +antialias label:" +
                                                  quoted(visual.substr(0, 6)) + " -threshold 50% -trim -format '%w' info:",
                                              &status);
        ASSERT_EQ(status, 0);
        x = left + std::stoi(width) - 2;
    }
    s.click(rows[0].pieces[0].first + 2, rows[0].middle());
    s.click(x, rows[0].middle());
    if (*k.keys)
        s.keys(std::string("key ") + k.keys);
    s.keys(std::string("type ") + kBet);
    s.keys("key Return");
    EXPECT_EQ(s.changes(), std::vector<std::string>{std::string("Title\t") + k.expected}) << s.said();
    EXPECT_EQ(s.close(), 0) << s.said();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CaretInAHebrewValue,
    ::testing::Values(caret_case{"AClickOnALetterPutsTheCaretAgainstIt", second_click::on_third_letter_shown, "",
                                 "\u05E9\u05D1\u05DC\u05D5\u05DD"},
                      caret_case{"ShiftRightFromTheLeftEndSelectsTheLettersShownThere", second_click::left_of_value,
                                 "shift+Right shift+Right", "\u05E9\u05DC\u05D1"},
                      caret_case{"LeftFromTheRightEndPassesTheLetterShownThere", second_click::right_of_value, "Left",
                                 "\u05E9\u05D1\u05DC\u05D5\u05DD"}),
    [](const ::testing::TestParamInfo<caret_case> &info) { return std::string(info.param.name); });

// A property named in Hebrew: the outliner's own row shows the name in the order it is read, its
// ink exactly ImageMagick's drawing of the name as fribidi shows it.
TEST(OutlinerRowsOnADisplay, AHebrewNameShowsInTheOrderItIsRead)
{
    ASSERT_EQ(test_display().error, "");
    const std::string font = hebrew_font();
    ASSERT_FALSE(font.empty()) << "no font of the machine holds Hebrew";
    const std::string visual = visual_order(kHebrewValue);
    ASSERT_FALSE(visual.empty()) << "fribidi must be installed (scripts/setup)";
    sheet s(std::string("text\t") + kHebrewValue + "\tPay\n");
    ASSERT_FALSE(s.window.empty()) << s.said();
    s.idle();
    const std::string shot = s.shot("sheet.png");
    const std::vector<shown_row> rows = rows_on(shot, 340, 240);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].pieces.size(), 2u);
    ASSERT_GT(rows[0].separator, rows[0].pieces[0].second);
    EXPECT_EQ(ink_unlike_drawing(s.folder, shot, 0, rows[0].top, rows[0].separator, rows[0].bottom - rows[0].top + 1,
                                 visual, font),
              "");
    EXPECT_EQ(s.close(), 0) << s.said();
}

// A sheet of thirty rows in a window that shows sixteen: a click on the vertical bar's down
// arrow (at the window's right, above the horizontal bar) scrolls the sheet, which is then what it
// was moved up by some rows' worth of pixels.
TEST(SheetScrollBarsOnADisplay, ASheetTallerThanItsWindowScrollsWithItsBar)
{
    ASSERT_EQ(test_display().error, "");
    std::string many;
    for (int i = 1; i <= 30; ++i)
        many += "text\tRow" + std::to_string(i) + "\tv\n";
    sheet s(many);
    ASSERT_FALSE(s.window.empty()) << s.said();
    s.idle();
    const std::string before = s.shot("before.png");
    ASSERT_EQ(rows_on(before, 340, 240).size(), 16u) << s.said();
    const std::string size = trimmed(run_command("identify -format '%w %h' " + quoted(before)));
    std::istringstream in(size);
    int width = 0, height = 0;
    ASSERT_TRUE(in >> width >> height) << size;
    s.click(width - 8, height - 24);
    const std::string after = s.shot("after.png");
    const auto old_pixels = read_png(before, "340x240+0+0"), new_pixels = read_png(after, "340x240+0+0");
    auto at = [](const std::map<std::pair<int, int>, uint32_t> &pixels, int x, int y) {
        const auto found = pixels.find({x, y});
        return found == pixels.end() ? 0xFF000000u : found->second;
    };
    int moved = 0;
    for (int d = 1; d < 120 && !moved; ++d) {
        bool same = true;
        for (int y = 0; y + d < 240 && same; ++y)
            for (int x = 0; x < 340 && same; ++x)
                same = at(new_pixels, x, y) == at(old_pixels, x, y + d);
        if (same)
            moved = d;
    }
    EXPECT_GT(moved, 0) << "the sheet did not scroll";
    EXPECT_EQ(s.changes(), std::vector<std::string>{}) << s.said();
    EXPECT_EQ(s.close(), 0) << s.said();
}

}  // namespace
