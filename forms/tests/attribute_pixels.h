// The colour the attribute display tests give their visual attribute HILITE, and its pixels
// counted on a screenshot of the form's window.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "operator_run.h"

// The attribute's background, a colour nothing else on the window has: red 0, green 128, blue 255.
inline bool highlight(uint32_t pixel)
{
    const int r = int(pixel >> 16), g = int((pixel >> 8) & 0xFF), b = int(pixel & 0xFF);
    return r < 16 && std::abs(g - 0x80) < 16 && b > 0xF0;
}

// The highlighted pixels of the window inside a rectangle.
inline int highlighted_in(const std::string &window, const std::string &shot, int left, int top, int width,
                          int height)
{
    forms_shell("import -window " + window + " " + shot);
    picture p;
    if (!p.load(shot)) return -1;
    int lit = 0;
    for (int y = top; y < top + height && y < p.height; ++y)
        for (int x = left; x < left + width && x < p.width; ++x) lit += highlight(p.at(x, y)) ? 1 : 0;
    return lit;
}
