// Display lines of compiler messages: the breaks the message panes show, a narrow pane
// included.
#include "deu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> lines(const std::string &text, int32_t width)
{
    std::vector<std::string> out;
    for (size_t at = 0; at < text.size();) {
        const int32_t n = deumpformatmsg(text.c_str() + at, width);
        if (n <= 0)
            break;
        std::string line = text.substr(at, size_t(n));
        if (!line.empty() && line.back() == '\n')
            line.pop_back();  // the row does not count the line feed that ends it
        out.push_back(line);
        at += size_t(n);
    }
    return out;
}

TEST(MessageLines, TextsBreakAfterSpacesAtLineFeedsOrInsideLongWords)
{
    struct Case {
        std::string text;
        int32_t width;
        std::vector<std::string> shown;
    } cases[] = {
        {"ab cd ef", 5, {"ab ", "cd ef"}},
        {"ab cd ef", 2, {"ab", " ", "cd", " ", "ef"}},
        {"ab cd ef", 8, {"ab cd ef"}},
        {"first\nsecond", 40, {"first", "second"}},
        {"abcdefgh", 3, {"abc", "def", "gh"}},
        {"", 10, {}},
        // Narrower than the indentation: one character a line, never an endless or empty run.
        {"ab c", 0, {"a", "b", " ", "c"}},
        {"ab c", -3, {"a", "b", " ", "c"}},
    };
    for (const Case &k : cases)
        EXPECT_EQ(lines(k.text, k.width), k.shown) << "'" << k.text << "' at " << k.width;
    EXPECT_EQ(deumgformatmsg("ab cd ef", 5), 3);
}

}  // namespace
