// Reading a PNG that our code wrote back through ImageMagick, for the pixel tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "run_command.h"

// Pixels of a PNG as ImageMagick reads them: (x, y) -> 0xRRGGBB; crop, when given, is an
// ImageMagick geometry ("60x50+0+0") that limits the pixels read.
inline std::map<std::pair<int, int>, uint32_t> read_png(const std::string &path,
                                                         const std::string &crop = "")
{
    std::map<std::pair<int, int>, uint32_t> pixels;
    int status = -1;
    std::istringstream out(run_command("convert '" + path + "'" + (crop.empty() ? "" : " -crop " + crop) +
                                       " -depth 8 txt:- 2>&1",
                                       &status));
    std::string line;
    while (std::getline(out, line)) {
        int x, y;
        char hex[16];
        if (std::sscanf(line.c_str(), "%d,%d: %*s #%6s", &x, &y, hex) == 3)
            pixels[{x, y}] = uint32_t(std::strtoul(hex, nullptr, 16));
    }
    EXPECT_EQ(status, 0) << "ImageMagick's convert must be installed (scripts/setup)";
    return pixels;
}
