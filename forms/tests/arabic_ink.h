// What the Arabic display tests read from screenshots and from hb-view's drawings of the same
// words: pieces of dark ink, column by column.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "operator_run.h"

// The columns of a picture's rows [top, bottom) within [left, right) that hold dark ink, as
// pieces of neighbouring columns: each piece's first column and width.
inline std::vector<std::pair<int, int>> ink_pieces(const picture &p, int left, int right, int top, int bottom)
{
    std::vector<std::pair<int, int>> pieces;
    for (int x = left; x < right; ++x) {
        bool ink = false;
        for (int y = top; y < bottom && !ink; ++y) ink = p.dark(x, y);
        if (!ink) continue;
        if (!pieces.empty() && pieces.back().first + pieces.back().second == x)
            ++pieces.back().second;
        else
            pieces.push_back({x, 1});
    }
    return pieces;
}

inline std::string widths(const std::vector<std::pair<int, int>> &pieces)
{
    std::string out;
    for (const auto &piece : pieces) out += (out.empty() ? "" : " ") + std::to_string(piece.second);
    return out;
}

// The letters' font: the one fontconfig ranks first for the item's face that holds them.
inline std::string letters_font() { return forms_shell("fc-match -f '%{file}' 'Liberation Sans:charset=633'"); }

// The pieces of ink of hb-view's drawing of the words in that font at the item's size.
inline std::vector<std::pair<int, int>> shaped_pieces(forms_scratch &scratch, const std::string &font, const std::string &words,
                                               const std::string &name)
{
    const std::string drawn = scratch.path(name);
    forms_shell("hb-view --font-funcs=ft --font-file=" + quoted(font) + " --font-size=16 --margin=4 -O png -o " +
                drawn + " " + quoted(words));
    picture expected;
    if (!expected.load(drawn)) return {};
    return ink_pieces(expected, 0, expected.width, 0, expected.height);
}
