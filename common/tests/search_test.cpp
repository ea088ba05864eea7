// String search and template substitution: the pull searcher's edge cases and occurrence
// lists that equal grep's fixed-string matches on a large file.
#include "ca_search.h"
#include "liz.h"
#include "run_command.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Feed {
    const std::string *text;
    size_t at = 0;
};

int feed_byte(ca_context *, uintptr_t argument)
{
    auto *f = reinterpret_cast<Feed *>(argument);
    return f->at < f->text->size() ? static_cast<unsigned char>((*f->text)[f->at++]) : 0;
}

uint32_t collect(ca_context *, uintptr_t argument, uint32_t position, uint32_t)
{
    reinterpret_cast<std::vector<uint32_t> *>(argument)->push_back(position);
    return 0;
}

struct Search : ::testing::Test {
    ca_context *c = caxcreate(nullptr);
    ~Search() override { caxdestroy(c); }
    std::vector<uint32_t> pull_search(const std::string &text, const std::string &pattern,
                                      caus_match_fn match = nullptr)
    {
        Feed feed{&text};
        ca_string_searcher *s = causcreate(c, pattern.data(), static_cast<uint32_t>(pattern.size()),
                                           feed_byte, reinterpret_cast<uintptr_t>(&feed));
        if (match) {
            caus_attributes a = {CAUS_ATTR_MATCH, match, 0};
            EXPECT_EQ(causset(c, s, &a), 0u);
        }
        std::vector<uint32_t> found;
        uint32_t n = caussearch(c, s, collect, reinterpret_cast<uintptr_t>(&found));
        EXPECT_EQ(n, found.size());
        causdestroy(c, s);
        return found;
    }
    // Every occurrence by repeated lizmsearch calls, each starting after the last match.
    std::vector<uint32_t> liz_search(const std::string &text, const std::string &pattern)
    {
        std::vector<uint32_t> found;
        uint32_t from = 0;
        for (;;) {
            int hit = 0;
            uint32_t at = 0, byte = 0;
            const char *rest = text.c_str() + from;
            lizmsearch(c->langp, &c->global, rest, static_cast<uint32_t>(text.size() - from),
                       LIZ_FORM_C, pattern.c_str(), static_cast<uint32_t>(pattern.size()),
                       LIZ_FORM_C, LIZ_MODE_EXACT, &hit, &at, &byte);
            if (!hit)
                return found;
            found.push_back(from + byte);
            from += byte + static_cast<uint32_t>(pattern.size());
        }
    }
};

std::vector<uint32_t> grep_offsets(const fs::path &file, const std::string &pattern)
{
    std::string command = "grep -o -b -F -e '" + pattern + "' " + file.string();
    int status = 0;
    std::istringstream lines(run_command(command, &status));
    EXPECT_TRUE(status == 0 || status == 1) << command;
    std::vector<uint32_t> found;
    for (std::string line; std::getline(lines, line);)
        found.push_back(static_cast<uint32_t>(std::strtoul(line.c_str(), nullptr, 10)));
    return found;
}

std::string corpus(size_t bytes, bool utf8)
{
    const char *latin_words[] = {"the", "report", "runs", "theory", "thermal", "ert", "data",
                                 "cache", "abracadabra", "abra", "\n"};
    const char *utf8_words[] = {"größe", "maße", "λόγος", "ölçü", "tße", "данные", "ße", "\n"};
    std::mt19937 rng(7);
    std::string s;
    while (s.size() < bytes) {
        if (utf8)
            s += utf8_words[rng() % 8];
        else
            s += latin_words[rng() % 11];
        s += ' ';
    }
    return s;
}

} // namespace

TEST_F(Search, OccurrencesDoNotOverlap)
{
    EXPECT_EQ(pull_search("abababa", "aba"), (std::vector<uint32_t>{0, 4}));
    EXPECT_EQ(pull_search("ab", "abc"), std::vector<uint32_t>{});
    EXPECT_EQ(pull_search("xxabcxabc", "abc"), (std::vector<uint32_t>{2, 6}));
    std::string text = "abcabc";
    Feed feed{&text};
    ca_string_searcher *s = causcreate(c, "abc", 3, feed_byte, reinterpret_cast<uintptr_t>(&feed));
    uint32_t n = caussearch(c, s, [](ca_context *, uintptr_t, uint32_t, uint32_t) -> uint32_t { return 1; }, 0);
    EXPECT_EQ(n, 1u);
    causdestroy(c, s);
}

TEST_F(Search, CaseInsensitiveOnlyInSingleByteSets)
{
    esv_lang_set(c->langp, ESV_CHARSET_LATIN1, 79, 0, &c->global);
    EXPECT_EQ(pull_search("xaBy", "Ab", causicmatch), (std::vector<uint32_t>{1}));
    EXPECT_EQ(pull_search("zzzzAAbAB", "ab", causicmatch), (std::vector<uint32_t>{5, 7}));
    esv_lang_set(c->langp, ESV_CHARSET_UTF8, 79, 0, &c->global);
    EXPECT_EQ(pull_search("xaBy", "Ab", causicmatch), std::vector<uint32_t>{});
}

TEST_F(Search, SetRefusesMissingSearcherOrMatch)
{
    caus_attributes a = {CAUS_ATTR_MATCH, nullptr, 0};
    EXPECT_EQ(causset(c, nullptr, &a), 0x10292001u);
    ca_string_searcher *s = causcreate(c, "ab", 2, feed_byte, 0);
    EXPECT_EQ(causset(c, s, &a), 0x10292002u);
    caus_attributes g = {CAUS_ATTR_MATCH, nullptr, 9};
    causget(c, s, &g);
    EXPECT_EQ(g.match, causscmatch);
    EXPECT_EQ(g.match_argument, 0u);
    causdestroy(c, s);
}

TEST_F(Search, LargeFileOccurrencesEqualGrep)
{
    TemporaryFolder folder("ostwick-search");
    fs::path file = folder.file("corpus");
    for (bool utf8 : {false, true}) {
        esv_lang_set(c->langp, utf8 ? ESV_CHARSET_UTF8 : ESV_CHARSET_LATIN1, 79, 0, &c->global);
        std::string text = corpus(utf8 ? 300000 : 3000000, utf8);
        std::ofstream(file, std::ios::binary) << text;
        for (std::string pattern : utf8 ? std::vector<std::string>{"ße", "größe", "λόγος ", "e"}
                                        : std::vector<std::string>{"abra", "the", "ert", "abracadabra abra", "a", "ra", "e t"}) {
            SCOPED_TRACE(pattern);
            std::vector<uint32_t> expected = grep_offsets(file, pattern);
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(liz_search(text, pattern), expected);
            EXPECT_EQ(pull_search(text, pattern), expected);
        }
    }
}

TEST(Templates, MarkersTakeArgumentsInOrder)
{
    ca_context *c = caxcreate(nullptr);
    const char *args[] = {"ab", "12"};
    struct Row {
        const char *templ;
        int count;
        size_t size;
        const char *result;
    } rows[] = {
        {"$0 $1", 2, 0, "ab 12"},     {"x$2y", 2, 0, "x$2y"},       {"$5", 1, 0, "$5"},
        {"$$0", 1, 0, "$ab"},         {"abcdefgh", 0, 6, "abcde"},  {"$1$0$1", 2, 0, "12ab12"},
        {"end$", 2, 0, "end$"},       {"[$0]", 2, 4, "[ab"},
    };
    for (const Row &r : rows) {
        char *out = caussb(c, r.size, nullptr, r.templ, r.count, args);
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out, r.result) << r.templ;
        c->free(c, out);
    }
    char buffer[6];
    EXPECT_EQ(caussb(c, sizeof buffer, buffer, "abcdefgh", 0, nullptr), buffer);
    EXPECT_STREQ(buffer, "abcde");
    const char *with_null[] = {nullptr, "z"};
    char *out = caussb(c, 0, nullptr, "<$0|$1>", 2, with_null);
    EXPECT_STREQ(out, "<|z>");
    c->free(c, out);
    caxdestroy(c);
}
