// Reading a PNG that our code wrote back through ImageMagick, for the pixel tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

// Pixels of a PNG as ImageMagick reads them: (x, y) -> 0xRRGGBB; crop, when given, is an
// ImageMagick geometry ("60x50+0+0") that limits the pixels read.
inline std::map<std::pair<int, int>, uint32_t> read_png(const std::string &path,
                                                         const std::string &crop = "")
{
    std::map<std::pair<int, int>, uint32_t> pixels;
    std::string command = "convert '" + path + "'" + (crop.empty() ? "" : " -crop " + crop) +
                          " -depth 8 txt:- 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    if (!pipe)
        return pixels;
    char line[256];
    while (fgets(line, sizeof line, pipe)) {
        int x, y;
        char hex[16];
        if (std::sscanf(line, "%d,%d: %*s #%6s", &x, &y, hex) == 3)
            pixels[{x, y}] = uint32_t(std::strtoul(hex, nullptr, 16));
    }
    EXPECT_EQ(pclose(pipe), 0) << "ImageMagick's convert must be installed (scripts/setup)";
    return pixels;
}
