// The find dialog's plain search over character codes, checked against grep's byte offsets
// on a single-byte text.
#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <string>
#include <vector>

#include "runctl.h"
#include "run_command.h"
#include "temporary_folder.h"

namespace {

struct Text {
    std::vector<uint32_t> codes;
    size_t at = 0;
    static uint32_t next(void *data)
    {
        auto *t = static_cast<Text *>(data);
        return t->at < t->codes.size() ? t->codes[t->at++] : 0;
    }
};

std::vector<uint32_t> offsets(const std::vector<uint32_t> &text, const std::vector<uint32_t> &pattern, int32_t exact)
{
    Text t{text};
    std::vector<uint32_t> out;
    find_plain_pattern *p = find_plain_create(pattern.data(), (uint32_t)pattern.size(), Text::next, &t, exact);
    EXPECT_NE(p, nullptr);
    int32_t n = find_plain_search(p, [](void *data, uint32_t offset, uint32_t) -> int32_t {
        static_cast<std::vector<uint32_t> *>(data)->push_back(offset);
        return 0;
    }, &out);
    EXPECT_EQ((size_t)n, out.size());
    find_plain_destroy(p);
    return out;
}

std::vector<uint32_t> codes(const std::string &s) { return std::vector<uint32_t>(s.begin(), s.end()); }

TEST(FindPlain, OffsetsEqualGrepOnOneText)
{
    const std::string text = "the cat sat on the mat; aaaa; the end of the theme";
    TemporaryFolder folder{"find-plain"};
    const std::string file = folder.str() + "/text";
    { std::ofstream(file) << text; }
    for (const std::string pattern : {"the", "aa", "at", "a", "; ", "theme", "xyz"}) {
        std::string out = run_command("grep -b -o -F -- '" + pattern + "' '" + file + "'");
        std::vector<uint32_t> want;
        size_t at = 0;
        while (at < out.size()) {
            want.push_back((uint32_t)std::stoul(out.substr(at)));
            at = out.find('\n', at) + 1;
        }
        EXPECT_EQ(offsets(codes(text), codes(pattern), 1), want) << pattern;
    }
    EXPECT_EQ(offsets(codes("aaaa"), codes("aa"), 1), (std::vector<uint32_t>{0, 2}));
    EXPECT_TRUE(offsets(codes("a"), codes("aa"), 1).empty());
}

TEST(FindPlain, CaseBlindOverMultibyteCodes)
{
    // "Größe GRÖSSE größe" as character codes.
    std::vector<uint32_t> text = {'G', 'r', 0xF6, 0xDF, 'e', ' ', 'G', 'R', 0xD6, 'S', 'S', 'E', ' ', 'g', 'r', 0xF6, 0xDF, 'e'};
    std::vector<uint32_t> pattern = {'g', 'r', 0xF6};
    std::setlocale(LC_CTYPE, "C.UTF-8");
    EXPECT_EQ(offsets(text, pattern, 0), (std::vector<uint32_t>{0, 6, 13}));
    EXPECT_EQ(offsets(text, pattern, 1), (std::vector<uint32_t>{13}));
}

TEST(FindPlain, CallbackEndsTheSearch)
{
    Text t{codes("abab")};
    std::vector<uint32_t> pat = codes("ab");
    find_plain_pattern *p = find_plain_create(pat.data(), 2, Text::next, &t, 1);
    EXPECT_EQ(find_plain_search(p, [](void *, uint32_t, uint32_t) -> int32_t { return 1; }, nullptr), 1);
    find_plain_destroy(p);
    EXPECT_EQ(find_plain_create(pat.data(), 0, Text::next, &t, 1), nullptr);
}

}  // namespace
