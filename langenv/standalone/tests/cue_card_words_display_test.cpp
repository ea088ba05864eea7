// The words of the suite's start card as a person reads them on a private X server, qdenv started
// with nothing set and Help > Cue Cards chosen with clicks: each word of the card's sentence is
// drawn inside the room HarfBuzz's unhinted advances measure for it in the card's face and size
// (or a column past it), every space between two words shows as blank columns where
// ImageMagick's drawing of the same line has one, and no word breaks where that drawing has none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "qdenv_display_steps.h"

using namespace qdenv_steps;

namespace {

// A word's room along its line, in pixels from the line's pen start.
struct room {
    double left = 0, right = 0;
};

// The words of a line of the card's body face, Liberation Sans at 11 pixels, as HarfBuzz lays
// them out with the font's unhinted advances; the left side bearing of the line's first glyph
// goes to `bearing`. Empty when hb-shape cannot be run.
std::vector<room> measured_words(const std::string &text, double *bearing)
{
    // at 1100 pixels an em HarfBuzz gives hundredths of the card's pixels
    const std::string out = run_command(
        "hb-shape --font-funcs=ot --font-size=1100 --show-extents --no-glyph-names --no-clusters "
        "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf '" +
        text + "'");
    // one glyph for each character of these lines: "|"-separated "glyph+advance<bearing,...>"
    std::vector<int> advances, bearings;
    std::istringstream in(out.substr(out.find('[') + 1));
    std::string glyph;
    while (std::getline(in, glyph, '|')) {
        int index = 0, advance = 0, x_bearing = 0;
        if (std::sscanf(glyph.c_str(), "%d+%d<%d", &index, &advance, &x_bearing) != 3)
            return {};
        advances.push_back(advance);
        bearings.push_back(x_bearing);
    }
    if (advances.size() != text.size())
        return {};
    *bearing = bearings[0] / 100.0;
    std::vector<room> words;
    double pen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ' ' && (i == 0 || text[i - 1] == ' '))
            words.push_back({pen, pen});
        pen += advances[i] / 100.0;
        if (text[i] != ' ')
            words.back().right = pen;
    }
    return words;
}

// The inked columns of a row of the picture that no word's room holds, the line's pen start at
// `start`: a column is held when it lies between the pixels its word's room starts and ends in,
// or `past` columns beyond.
std::vector<int> outside_rooms(const dark_map &map, const text_row &row, const std::vector<room> &words, int start,
                               int past)
{
    std::vector<int> outside;
    for (int x = row.left; x <= row.right; ++x) {
        bool inked = false;
        for (int y = row.top; y <= row.bottom && !inked; ++y)
            inked = map.at(x, y);
        if (inked && std::none_of(words.begin(), words.end(), [&](const room &w) {
                return x >= std::floor(start + w.left) && x + 1 <= std::ceil(start + w.right) + past;
            }))
            outside.push_back(x);
    }
    return outside;
}

// A run of blank columns inside a row of text: where it starts, counted from the row's first
// inked column, and how many columns it is wide.
struct blank_run {
    int at = 0, width = 0;
};

std::vector<blank_run> blank_runs(const dark_map &map, const text_row &row)
{
    std::vector<blank_run> runs;
    for (int x = row.left; x <= row.right; ++x) {
        bool inked = false;
        for (int y = row.top; y <= row.bottom && !inked; ++y)
            inked = map.at(x, y);
        if (inked)
            continue;
        if (!runs.empty() && runs.back().at + runs.back().width == x - row.left)
            ++runs.back().width;
        else
            runs.push_back({x - row.left, 1});
    }
    return runs;
}

// ImageMagick's unsmoothed drawing of a line in the card's body face, Liberation Sans at 11
// pixels, with a margin wider than the strip `rows_of` leaves out at the right.
dark_map drawn_line(const std::string &text)
{
    return bitmap_pixels("convert +antialias -background white -fill black -font "
                         "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf -pointsize 11 'label:" +
                         text + "' -bordercolor white -border 24 -threshold 50% -depth 8 pgm:-");
}

class CueCardWordsOnADisplay : public QdenvDisplayCase {};

// The start card's sentence fills the two rows under its title.
//
// Rooms: the line's pen start is its first inked column less the first glyph's unhinted
// bearing, a column either way (a hinted glyph's bearing may round otherwise); from one of
// those three starts every inked column of the row lies inside a word's room, or a column past
// its end: at 11 pixels the hinted "w" is nine columns wide in a room of 7.94, and a word whose
// letters already stand a blank column apart keeps them apart rather than let them touch.
//
// Spaces: a space of ImageMagick's drawing is a blank run of three columns or more; on the
// screen it must be at least two columns wide and no more than one narrower, starting within
// three columns of the drawing's (the two lines' widths differ by a pixel or two). A blank run
// of four columns or more on the screen is a space.
TEST_F(CueCardWordsOnADisplay, EveryWordOfTheStartCardStaysInItsRoomAndEverySpaceShows)
{
    TemporaryFolder folder{"qdenv-card-words"};
    bare_environment qdenv(folder);
    ASSERT_FALSE(qdenv.pid.empty());
    const std::string navigator = started_navigator();
    ASSERT_FALSE(navigator.empty()) << "no navigator window appeared";
    const std::string viewer = open_cue_cards(navigator, folder);
    ASSERT_FALSE(viewer.empty()) << "the cue-card viewer did not appear";
    // The card is drawn whole once its four buttons show.
    dark_map card;
    std::vector<text_row> rows;
    ASSERT_TRUE(screen_until(viewer, [&](const dark_map &map) {
        card = map;
        rows = card_rows(map);
        return std::count_if(rows.begin(), rows.end(), card_button) == 4;
    })) << "the start card did not show its four buttons";
    ASSERT_GE(rows.size(), 3u);
    const char *const lines[] = {"These cards show the first steps in the Quarro", "environment. Choose a card:"};
    for (size_t i = 0; i < 2; ++i) {
        double bearing = 0;
        const std::vector<room> words = measured_words(lines[i], &bearing);
        ASSERT_FALSE(words.empty()) << "hb-shape cannot measure \"" << lines[i] << "\" (scripts/setup installs it)";
        const text_row &shown = rows[1 + i];
        const int start = shown.left - int(std::lround(bearing));
        ASSERT_NEAR(shown.right + 1 - start, words.back().right, 3) << "the card's row " << 1 + i << " is not \""
                                                                    << lines[i] << "\"";
        std::vector<int> least;
        for (int from = start - 1; from <= start + 1; ++from) {
            const std::vector<int> outside = outside_rooms(card, shown, words, from, 1);
            if (from == start - 1 || outside.size() < least.size())
                least = outside;
        }
        std::ostringstream columns;
        for (int x : least)
            columns << ' ' << x - shown.left;
        EXPECT_TRUE(least.empty()) << "\"" << lines[i] << "\" is inked outside its words' rooms at columns"
                                   << columns.str() << " (counted from its first inked column)";

        const dark_map drawing = drawn_line(lines[i]);
        const std::vector<text_row> drawn_rows = rows_of(drawing, 0);
        ASSERT_EQ(drawn_rows.size(), 1u) << lines[i];
        const text_row &model = drawn_rows[0];
        const double scale = double(shown.right - shown.left) / (model.right - model.left);
        const std::vector<blank_run> on_screen = blank_runs(card, shown), spaces = blank_runs(drawing, model);
        const auto near = [&](const blank_run &a, const blank_run &space) {
            return std::abs(a.at - int(std::lround(space.at * scale))) <= 3;
        };
        int count = 0;
        for (const blank_run &space : spaces) {
            if (space.width < 3)
                continue;
            ++count;
            int widest = 0;
            for (const blank_run &run : on_screen)
                if (near(run, space))
                    widest = std::max(widest, run.width);
            EXPECT_GE(widest, std::max(2, space.width - 1))
                << "space " << count << " of \"" << lines[i] << "\" (" << space.width << " columns in the drawing at "
                << space.at << ") shows " << widest << " blank columns on the screen";
        }
        EXPECT_GE(count, 3) << "the drawing of \"" << lines[i] << "\" shows too few spaces";
        for (const blank_run &run : on_screen)
            if (run.width >= 4) {
                EXPECT_TRUE(std::any_of(spaces.begin(), spaces.end(),
                                        [&](const blank_run &space) { return space.width >= 3 && near(run, space); }))
                    << "\"" << lines[i] << "\" breaks at column " << run.at << " where the drawing has no space";
            }
    }
}

}  // namespace
