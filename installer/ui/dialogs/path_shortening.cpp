// Long paths shortened for display: the directories around the middle backslashes give way to
// "...", keeping the start and the end of the path.

#include "bexolm_classes.h"

#include <vector>

std::string FitPathToWidth(const std::string &path, int width, int characterWidth)
{
    if (characterWidth <= 0 || width < 0)
        return path;
    size_t most = size_t(width / characterWidth);
    if (path.size() <= most)
        return path;
    std::vector<size_t> separators;
    for (size_t i = 0; i < path.size(); ++i)
        if (path[i] == '\\')
            separators.push_back(i);
    // a path of fewer than two backslashes has no directory between them to take out
    if (separators.size() < 2)
        return path;
    size_t n = separators.size(), half = (n + 1) / 2;
    size_t left = half - 1, right = half;
    auto candidate = [&] { return path.substr(0, separators[left] + 1) + "..." + path.substr(separators[right]); };
    std::string shortened = candidate();
    size_t widened_right = 0;
    while (shortened.size() > most) {
        if (right + 1 >= n || widened_right == half)
            break;
        ++right;
        ++widened_right;
        shortened = candidate();
        if (shortened.size() <= most || left == 0)
            break;
        --left;
        shortened = candidate();
    }
    return shortened;
}
