// Arabic typed with vg1mai's text tool in an Arabic user's session: while the words are typed
// their letters show joined as they stand once placed on the page, the pieces of ink across the
// words (what the typing added to the page, read with ImageMagick) the same in both pictures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "vg1mai_session.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

using namespace vg1mai_session;

// What picture b shows that picture a does not inside a band of the screen (x, y, width,
// height), cut to its bounds and, with `inside`, to within a frame a pixel wide around it: the
// columns that hold any of it, as pieces of neighbouring columns (each piece's width).
std::vector<int> added_pieces(const std::string &a, const std::string &b, int x, int y, int width, int height,
                              bool inside) {
    const std::string box = std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" +
                            std::to_string(y);
    const std::string pixels = run_command("convert " + a + " " + b + " -compose difference -composite -colorspace gray "
                                           "-threshold 25% -crop " + box + " +repage -trim +repage " +
                                           (inside ? "-shave 1x1 +repage " : "") + "txt:- 2>/dev/null");
    std::vector<bool> ink;
    std::istringstream lines(pixels);
    for (std::string line; std::getline(lines, line);) {
        int column = 0, row = 0;
        if (std::sscanf(line.c_str(), "%d,%d:", &column, &row) != 2 || line.find("#FFFFFF") == std::string::npos)
            continue;
        if (size_t(column) >= ink.size())
            ink.resize(size_t(column) + 1);
        ink[size_t(column)] = true;
    }
    std::vector<int> pieces;
    for (size_t c = 0; c < ink.size(); ++c)
        if (ink[c]) {
            if (c > 0 && ink[c - 1])
                ++pieces.back();
            else
                pieces.push_back(1);
        }
    return pieces;
}

std::string widths(const std::vector<int> &pieces) {
    std::string out;
    for (int w : pieces)
        out += " " + std::to_string(w);
    return out;
}

// سلام عالم typed at a click: the pieces of ink it adds while typed (the caret put back where
// it stood before) are those of the words once placed and no longer chosen.
TEST(ArabicTyping, WordsBeingTypedShowTheirLettersJoinedAsPlaced) {
    ASSERT_EQ(test_display().error, "");
    const std::string words = "\u0633\u0644\u0627\u0645 \u0639\u0627\u0644\u0645";
    constexpr int kClickX = kStrip + 300, kClickY = 400;
    Resources resources;
    ProgramRun run(resources, "x11", "", MMMW_SHARE, {"LANG=ar_EG.UTF-8", "NLS_LANG=AMERICAN_AMERICA.UTF8"});
    const std::string main = settled_main();
    ASSERT_FALSE(main.empty()) << slurp(run.out);
    const std::string blank = shot(resources, "blank");
    choose(kToolsX, kTextY);
    act("mousemove " + std::to_string(kClickX) + " " + std::to_string(kClickY) + " click --delay 0 1");
    // letters past ASCII on keys of their own, the editor told of the new map
    ASSERT_TRUE(put_characters_on_keyboard(words));
    ASSERT_TRUE(wait_until_all_idle());
    const std::string before = shot(resources, "before");
    act("type --delay 30 '" + words + "'");
    // the caret back where the typing started, as it stood before
    act("key Home");
    const std::string typing = shot(resources, "typing");
    // ended by a click elsewhere, then no longer chosen: a click on the empty page with the
    // selection tool
    act("mousemove " + std::to_string(kStrip + 400) + " 600 click --delay 0 1");
    choose(kToolsX, kSelectY);
    act("mousemove " + std::to_string(kStrip + 400) + " 600 click --delay 0 1");
    const std::string placed = shot(resources, "placed");
    // a band of the page across the click; the placed words stand in a frame
    const std::vector<int> typed = added_pieces(before, typing, 80, kClickY - 12, 580, 28, false);
    const std::vector<int> shown = added_pieces(blank, placed, 80, kClickY - 12, 580, 28, true);
    ASSERT_FALSE(shown.empty()) << "the words are not on the page: " << placed;
    ASSERT_FALSE(typed.empty()) << "nothing typed shows: " << typing;
    ASSERT_EQ(typed.size(), shown.size()) << widths(typed) << " against" << widths(shown) << " in " << typing << " "
                                          << placed;
    for (size_t i = 0; i < typed.size(); ++i)
        EXPECT_LE(std::abs(typed[i] - shown[i]), 1)
            << widths(typed) << " against" << widths(shown) << " in " << typing << " " << placed;
    ASSERT_TRUE(send_delete_window(uint32_t(std::stoul(main))));
}

} // namespace
