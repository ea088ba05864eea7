// The caret inside a joined Arabic word of a one-line item, in an Arabic operator's hands on a
// private X server: a click on the joint between two letters (where HarfBuzz's hb-shape says
// the first of them ends, the word placed by its ink against hb-view's drawing of it) puts the
// caret there, drawn on that joint, and the letter typed next lands between the two in the
// row the commit writes, read with sqlite3.
#include "arabic_ink.h"
#include "key_and_field_form.h"
#include "operator_run.h"

#include <cmath>
#include <regex>

namespace {

// The notes form (key_and_field_form.h) with M a one-line name, its text from x 12 to 208 on an Arabic
// operator's form.
constexpr int kLeft = 12, kRight = 208, kTop = 11, kBottom = 31;

// The columns of the name where two pictures differ.
std::vector<int> changed_columns(const picture &a, const picture &b)
{
    std::vector<int> columns;
    for (int x = kLeft; x < kRight; ++x)
        for (int y = kTop; y < kBottom; ++y)
            if (a.at(x, y) != b.at(x, y)) {
                columns.push_back(x);
                break;
            }
    return columns;
}

// hb-shape's glyphs of the word at the item's size as (cluster, advance in pixels), read at a
// hundred times the size for the fractions.
std::vector<std::pair<int, double>> shaped_glyphs(const std::string &font, const std::string &word)
{
    const std::string out = forms_shell("hb-shape --font-file=" + quoted(font) + " --font-size=1600 --no-glyph-names " +
                                        quoted(word));
    std::vector<std::pair<int, double>> glyphs;
    const std::regex glyph("[0-9]+=([0-9]+)(@-?[0-9]+,-?[0-9]+)?\\+([0-9]+)");
    for (std::sregex_iterator g(out.begin(), out.end(), glyph), end; g != end; ++g)
        glyphs.push_back({std::stoi((*g)[1]), std::stod((*g)[3]) / 100.0});
    return glyphs;
}

struct joint {
    const char *word;
    size_t before;  // letters read before the joint (hb-shape's clusters; two bytes each in UTF-8)
};

class ArabicCaret : public testing::TestWithParam<joint> {};

TEST_P(ArabicCaret, AClickOnAJointOfAJoinedWordPutsTheCaretThere)
{
    ASSERT_EQ(test_display().error, "");
    const joint c = GetParam();
    const std::string word = c.word;
    forms_scratch scratch;
    // the notes form with M a one-line name
    const key_and_field_form form = make_key_and_field_form(scratch, "Notes", kNotesHeight, {{"M", 40}});
    ASSERT_FALSE(form.module.empty()) << form.errors;
    const std::string &db = form.db;
    operator_run run(scratch, "scott/tiger@" + db, form.module, "Notes",
                     {"LANG=ar_EG.UTF-8", "USER_NLS_LANG=AMERICAN_AMERICA.AR8MSWIN1256"}, 260, 20);
    ASSERT_FALSE(run.window.empty());
    ASSERT_TRUE(run.type("7"));
    ASSERT_TRUE(run.press("Tab", "Next_item"));
    ASSERT_TRUE(run.type(word));
    // back on the key, the name shows without the caret
    ASSERT_TRUE(run.press("Tab", "Next_item"));
    const std::string font = letters_font();
    ASSERT_FALSE(font.empty());
    const std::vector<std::pair<int, int>> want = shaped_pieces(scratch, font, word, "hb.png");
    ASSERT_FALSE(want.empty());
    const std::string shot = scratch.path("name.png");
    picture before;
    std::vector<std::pair<int, int>> got;
    EXPECT_TRUE(wait_until([&] {
        forms_shell("import -window " + run.window + " " + shot);
        got = before.load(shot) ? ink_pieces(before, kLeft, kRight, kTop, kBottom) : got;
        return got.size() == want.size();
    })) << widths(got) << " against " << widths(want) << " in " << shot;
    ASSERT_EQ(got.size(), want.size()) << widths(got) << " against " << widths(want) << " in " << shot;
    // hb-view's pen starts at its margin: the word's left end on the screen, from both ends of
    // its ink
    const double shift = ((got.front().first - want.front().first) +
                          (got.back().first + got.back().second - want.back().first - want.back().second)) / 2.0;
    const std::vector<std::pair<int, double>> glyphs = shaped_glyphs(font, word);
    ASSERT_FALSE(glyphs.empty());
    double width = 0, read = 0;
    for (const auto &[cluster, advance] : glyphs) {
        width += advance;
        if (size_t(cluster) < c.before) read += advance;
    }
    const int at = int(std::lround(4 + shift + width - read));
    const int clicks = run.count("^CLICK NOTES T M ");
    run.click(at, (kTop + kBottom) / 2);
    ASSERT_TRUE(wait_until([&] { return run.count("^CLICK NOTES T M ") > clicks; })) << forms_shell("cat " + run.events);
    const std::string placed = scratch.path("caret.png");
    picture after;
    std::vector<int> caret;
    EXPECT_TRUE(wait_until([&] {
        forms_shell("import -window " + run.window + " " + placed);
        caret = after.load(placed) ? changed_columns(before, after) : caret;
        return !caret.empty();
    })) << placed;
    ASSERT_EQ(caret.size(), 1u) << "the caret's columns against the joint at " << at << " in " << placed;
    EXPECT_LE(std::abs(caret[0] - at), 1) << "the caret at " << caret[0] << ", the joint at " << at << " in " << placed;
    ASSERT_TRUE(run.type("X"));
    ASSERT_TRUE(run.press("F8", "Commit_form"));
    const auto stored = [&] { return forms_shell("sqlite3 " + db + " \"select n || '|' || m from t\""); };
    const std::string typed = word.substr(0, 2 * c.before) + "X" + word.substr(2 * c.before);
    EXPECT_TRUE(wait_until([&] { return stored() == "7|" + typed; })) << stored();
    ASSERT_TRUE(run.press("F9", "Exit"));
    ASSERT_TRUE(run.ended());
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
}

// سلام between its joined sin and lam; عالم between its joined ain and alef.
INSTANTIATE_TEST_SUITE_P(Joints, ArabicCaret,
                         testing::Values(joint{"\u0633\u0644\u0627\u0645", 1}, joint{"\u0639\u0627\u0644\u0645", 1}));

}  // namespace
