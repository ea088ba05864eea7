// Arabic words in a multi-line item in an Arabic operator's hands on a private X server: each
// line's letters are drawn joined, as the font shapes the word (the lam and alef of سلام one
// ligature), so the pieces of ink across a line are those of HarfBuzz's own hb-view drawing of
// the same word in the font that holds the letters, at the item's size. A click left of a line,
// where it ends as it is read, puts the caret there: the letter typed next lands at the line's
// end in the row the commit writes, read with sqlite3.
#include "arabic_ink.h"
#include "key_and_field_form.h"
#include "operator_run.h"

namespace {

// The stored note: سلام, a line break, عالم.
const char kFirst[] = "\u0633\u0644\u0627\u0645", kSecond[] = "\u0639\u0627\u0644\u0645";

// The notes form (key_and_field_form.h): M the multi-line note, laid out from the right on an
// Arabic operator's form (the note's text from x 50 to 210); or M a one-line name in the same
// place. `row` holds M's text, or nothing for an empty table.
key_and_field_form notes_form(forms_scratch &scratch, const std::vector<std::string> &row, bool multi_line = true)
{
    return make_key_and_field_form(scratch, "Notes", kNotesHeight, {multi_line ? kNotesField : form_field{"M", 40}},
                                   row);
}

// The rows [top, bottom) of each line of dark ink in the columns [left, right).
std::vector<std::pair<int, int>> ink_lines(const picture &p, int left, int right, int top, int bottom)
{
    std::vector<std::pair<int, int>> lines;
    for (int y = top; y < bottom; ++y) {
        bool ink = false;
        for (int x = left; x < right && !ink; ++x) ink = p.dark(x, y);
        if (!ink) continue;
        if (!lines.empty() && lines.back().second == y)
            ++lines.back().second;
        else
            lines.push_back({y, y + 1});
    }
    return lines;
}

TEST(ArabicLetters, AWordsLettersAreJoinedAsTheFontShapesThem)
{
    ASSERT_EQ(test_display().error, "");
    forms_scratch scratch;
    const key_and_field_form form = notes_form(scratch, {std::string(kFirst) + "\n" + kSecond});
    ASSERT_FALSE(form.module.empty());
    operator_run run(scratch, "scott/tiger@" + form.db, form.module, "Notes",
                     {"LANG=ar_EG.UTF-8", "USER_NLS_LANG=AMERICAN_AMERICA.AR8MSWIN1256"}, 150, 40);
    ASSERT_FALSE(run.window.empty());
    ASSERT_TRUE(run.press("F3", "Execute_query"));
    // The note's text, clear of its scroll bar on the left and its frame.
    const int left = 52, right = 207, top = 12, bottom = 68;
    const std::string shot = scratch.path("notes.png");
    picture p;
    std::vector<std::pair<int, int>> lines;
    EXPECT_TRUE(wait_until([&] {
        forms_shell("import -window " + run.window + " " + shot);
        lines = p.load(shot) ? ink_lines(p, left, right, top, bottom) : lines;
        return lines.size() == 2;
    })) << shot;
    ASSERT_EQ(lines.size(), 2u) << shot;
    const std::string font = letters_font();
    ASSERT_FALSE(font.empty());
    const char *words[] = {kFirst, kSecond};
    for (size_t l = 0; l < 2; ++l) {
        const std::vector<std::pair<int, int>> got = ink_pieces(p, left, right, lines[l].first, lines[l].second);
        const std::vector<std::pair<int, int>> want =
            shaped_pieces(scratch, font, words[l], "hb" + std::to_string(l) + ".png");
        ASSERT_FALSE(want.empty());
        // hb-view's glyphs are smoothed and the screen's are not: a piece may differ by a column.
        ASSERT_EQ(got.size(), want.size()) << "line " << l << ": " << widths(got) << " against " << widths(want)
                                           << " in " << shot;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_LE(std::abs(got[i].second - want[i].second), 1)
                << "line " << l << ": " << widths(got) << " against " << widths(want) << " in " << shot;
    }
    // Left of the first line is where it ends as it is read.
    const std::vector<std::pair<int, int>> first = ink_pieces(p, left, right, lines[0].first, lines[0].second);
    const int clicks = run.count("^CLICK NOTES T M ");
    run.click(first.front().first - 3, (lines[0].first + lines[0].second) / 2);
    ASSERT_TRUE(wait_until([&] { return run.count("^CLICK NOTES T M ") > clicks; })) << forms_shell("cat " + run.events);
    ASSERT_TRUE(run.type("X"));
    ASSERT_TRUE(run.press("F8", "Commit_form"));
    const auto stored = [&] {
        return forms_shell("sqlite3 " + form.db + " \"select replace(m, char(10), '|') from t\"");
    };
    EXPECT_TRUE(wait_until([&] { return stored() == std::string(kFirst) + "X|" + kSecond; })) << stored();
    ASSERT_TRUE(run.press("F9", "Exit"));
    ASSERT_TRUE(run.ended());
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
}

// Two Arabic words typed into a one-line item are drawn joined as hb-view draws them, the
// caret laid out over the same shaped glyphs: a click left of the words, where they end as they
// are read, puts the letter typed next at their end in the row the commit writes.
TEST(ArabicLetters, WordsTypedIntoAOneLineItemAreJoined)
{
    ASSERT_EQ(test_display().error, "");
    forms_scratch scratch;
    const key_and_field_form form = notes_form(scratch, {}, false);
    ASSERT_FALSE(form.module.empty());
    operator_run run(scratch, "scott/tiger@" + form.db, form.module, "Notes",
                     {"LANG=ar_EG.UTF-8", "USER_NLS_LANG=AMERICAN_AMERICA.AR8MSWIN1256"}, 260, 20);
    ASSERT_FALSE(run.window.empty());
    const std::string words = std::string(kFirst) + " " + kSecond;
    ASSERT_TRUE(run.type("7"));
    ASSERT_TRUE(run.press("Tab", "Next_item"));
    ASSERT_TRUE(run.type(words));
    // back on the key, the name shows without the caret
    ASSERT_TRUE(run.press("Tab", "Next_item"));
    const int left = 12, right = 208, top = 11, bottom = 31;
    const std::string shot = scratch.path("name.png");
    const std::string font = letters_font();
    ASSERT_FALSE(font.empty());
    const std::vector<std::pair<int, int>> want = shaped_pieces(scratch, font, words, "hb.png");
    ASSERT_FALSE(want.empty());
    picture p;
    std::vector<std::pair<int, int>> got;
    EXPECT_TRUE(wait_until([&] {
        forms_shell("import -window " + run.window + " " + shot);
        got = p.load(shot) ? ink_pieces(p, left, right, top, bottom) : got;
        return got.size() == want.size();
    })) << widths(got) << " against " << widths(want) << " in " << shot;
    ASSERT_EQ(got.size(), want.size()) << widths(got) << " against " << widths(want) << " in " << shot;
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_LE(std::abs(got[i].second - want[i].second), 1) << widths(got) << " against " << widths(want) << " in " << shot;
    const int clicks = run.count("^CLICK NOTES T M ");
    run.click(got.front().first - 3, (top + bottom) / 2);
    ASSERT_TRUE(wait_until([&] { return run.count("^CLICK NOTES T M ") > clicks; })) << forms_shell("cat " + run.events);
    ASSERT_TRUE(run.type("X"));
    ASSERT_TRUE(run.press("F8", "Commit_form"));
    const auto stored = [&] { return forms_shell("sqlite3 " + form.db + " \"select n || '|' || m from t\""); };
    EXPECT_TRUE(wait_until([&] { return stored() == "7|" + words + "X"; })) << stored();
    ASSERT_TRUE(run.press("F9", "Exit"));
    ASSERT_TRUE(run.ended());
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
}

}  // namespace
