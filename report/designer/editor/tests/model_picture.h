// The data model's boxes and their selection handles as the window's picture shows them
// (ImageMagick reads it): a box found round a point of its outline's inside, or where a saved
// report places it, and each handle looked for just outside its box's outline, where the
// unmarked diagram is empty.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model_palette.h"
#include "png_pixels.h"
#include "run_command.h"

namespace model_picture {

using picture = std::map<std::pair<int, int>, uint32_t>;

inline bool dark(const picture &p, int x, int y)
{
    const auto found = p.find({x, y});
    return found != p.end() && (found->second & 0xFF) < 96 && ((found->second >> 8) & 0xFF) < 96 &&
           ((found->second >> 16) & 0xFF) < 96;
}

struct box {
    int left = -1, top = -1, right = -1, bottom = -1;
};

// The box around a point: its top and bottom are the nearest rows above and below whose dark run
// through the point's column is at least 30 pixels long; its left and right the first dark
// pixels of its middle row outward from the ends of the top edge's run (a rounded corner takes
// the run's ends inward).
inline box box_around(const picture &p, int x, int y)
{
    auto run = [&](int row, int *from, int *to) {
        if (!dark(p, x, row))
            return 0;
        int a = x, b = x;
        while (dark(p, a - 1, row))
            --a;
        while (dark(p, b + 1, row))
            ++b;
        *from = a;
        *to = b;
        return b - a + 1;
    };
    box b;
    int from = 0, to = 0;
    for (int row = y; row > y - 40 && b.top < 0; --row)
        if (run(row, &from, &to) >= 30)
            b.top = row;
    const int run_from = from, run_to = to;
    for (int row = y; row < y + 40 && b.bottom < 0; ++row)
        if (run(row, &from, &to) >= 30)
            b.bottom = row;
    if (b.top < 0 || b.bottom < 0)
        return {};
    const int middle = (b.top + b.bottom) / 2;
    for (int col = run_from; col > run_from - 20 && b.left < 0; --col)
        if (dark(p, col, middle))
            b.left = col;
    for (int col = run_to; col < run_to + 20 && b.right < 0; ++col)
        if (dark(p, col, middle))
            b.right = col;
    return b;
}

// The eight handle places of a box, each with the way out of the box from it.
struct place {
    int x, y, dx, dy;
};
inline std::vector<place> handle_places(const box &b)
{
    const int mx = (b.left + b.right) / 2, my = (b.top + b.bottom) / 2;
    return {{b.left, b.top, -1, -1},  {mx, b.top, 0, -1},        {b.right, b.top, 1, -1}, {b.right, my, 1, 0},
            {b.right, b.bottom, 1, 1}, {mx, b.bottom, 0, 1}, {b.left, b.bottom, -1, 1}, {b.left, my, -1, 0}};
}

// How many of the box's handle places show a mark: the two pixels just outside the outline there
// dark.
inline int marks(const picture &p, const box &b)
{
    int n = 0;
    for (const place &h : handle_places(b))
        n += dark(p, h.x + h.dx, h.y + h.dy) && dark(p, h.x + 2 * h.dx, h.y + 2 * h.dy);
    return n;
}

// A stored number of the object of that name in a saved report's text (X, Y, WD or HT), -1
// when none.
inline long stored(const std::string &text, const std::string &name, const std::string &field)
{
    const size_t at = text.find("<<\"" + name + "\">>");
    const size_t end = at == std::string::npos ? at : text.find("\nEND", at);
    const size_t line = end == std::string::npos ? end : text.find("\n   " + field + " ", at);
    if (line == std::string::npos || line > end)
        return -1;
    return std::strtol(text.c_str() + text.find('=', line) + 1, nullptr, 10);
}

// Where a saved report places the box of that name in the data model's window at the first
// zoom: 96 pixels are 8192 drawing units from the diagram's top left corner, which stands
// beside the palette and below the window's bar (`bar` pixels high).
inline box placed(const std::string &text, const std::string &name, int bar)
{
    const auto pixels = [](long units) { return int(units * 96 / 8192); };
    const long x = stored(text, name, "X"), y = stored(text, name, "Y");
    return {kModelCell + pixels(x), bar + pixels(y), kModelCell + pixels(x + stored(text, name, "WD")),
            bar + pixels(y + stored(text, name, "HT"))};
}

// The window's picture, written to the file.
inline picture shot(const std::string &window, const std::string &png)
{
    run_command("import -window " + window + " " + png);
    return read_png(png);
}

}  // namespace model_picture
