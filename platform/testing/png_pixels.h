// Reading a PNG that our code wrote back through ImageMagick, for the pixel tests.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "run_command.h"

// Pixels of a PNG as ImageMagick reads them: (x, y) -> 0xRRGGBB; crop, when given, is an
// ImageMagick geometry ("60x50+0+0") that limits the pixels read. ImageMagick hands them over
// as a binary pixmap: its text listing of a window-sized picture took seconds to write and
// parse, and display tests look at several pictures a step.
inline std::map<std::pair<int, int>, uint32_t> read_png(const std::string &path,
                                                         const std::string &crop = "")
{
    std::map<std::pair<int, int>, uint32_t> pixels;
    int status = -1;
    const std::string out = run_command("convert '" + path + "'" + (crop.empty() ? "" : " -crop " + crop) +
                                        " -depth 8 ppm:- 2>/dev/null",
                                        &status);
    EXPECT_EQ(status, 0) << "ImageMagick's convert must be installed (scripts/setup)";
    // "P6", the width, the height and the largest value, each after white space, then one
    // white space character and the rows of red, green and blue bytes.
    size_t at = 0;
    auto number = [&]() {
        while (at < out.size() && (std::isspace(static_cast<unsigned char>(out[at])) || out[at] == '#')) {
            if (out[at] == '#')
                at = out.find('\n', at);
            else
                ++at;
        }
        long value = 0;
        while (at < out.size() && std::isdigit(static_cast<unsigned char>(out[at])))
            value = value * 10 + (out[at++] - '0');
        return value;
    };
    if (out.compare(0, 2, "P6") != 0)
        return pixels;
    at = 2;
    const long width = number(), height = number(), largest = number();
    ++at;
    if (largest != 255 || width <= 0 || height <= 0 || out.size() < at + size_t(width * height * 3))
        return pixels;
    const auto *rgb = reinterpret_cast<const unsigned char *>(out.data() + at);
    // The map's order is across, then down: inserted in that order, each goes in at the end.
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) {
            const unsigned char *p = rgb + (size_t(y) * size_t(width) + size_t(x)) * 3;
            pixels.emplace_hint(pixels.end(), std::make_pair(x, y), uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
        }
    return pixels;
}

// The longest run of dark pixels (red and green both under 96) along a row inside the box
// [x1, x2) x [y1, y2) of a picture: a straight edge's length as drawn.
inline int longest_dark_run(const std::string &png, int x1, int y1, int x2, int y2)
{
    const std::map<std::pair<int, int>, uint32_t> pixels = read_png(png);
    int longest = 0;
    for (int y = y1; y < y2; ++y) {
        int run = 0;
        for (int x = x1; x < x2; ++x) {
            const auto found = pixels.find({x, y});
            const bool dark = found != pixels.end() && (found->second & 0xFF) < 96 && ((found->second >> 8) & 0xFF) < 96;
            run = dark ? run + 1 : 0;
            longest = run > longest ? run : longest;
        }
    }
    return longest;
}
