// The text layout library: page set-up, field placement by mode and justification, page
// breaks with form feeds, and the limit of open report files, read back from the files.
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "epclb.h"
#include "run_command.h"
#include "temporary_folder.h"

namespace {

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Report {
    explicit Report(const std::string &path, uint16_t width = 80, uint16_t length = 63)
    {
        std::snprintf(page.path, sizeof page.path, "%s", path.c_str());
        page.files = files;
        vur__sup_setup_reportw(nullptr, nullptr, width, length, &page, nullptr);
        vur__open_report_file(&page, "wb+");
    }
    ~Report() { epclb_close_page(&page); }
    epclpage *files[EPCL_OPEN_FILES] = {};
    epclpage page = {};
};

// The lines one field gives in a group of width 40, printed without a page.
std::string placed(const char *text, uint16_t column, uint16_t width, uint8_t justification, uint8_t mode,
                   uint32_t flags = 0)
{
    TemporaryFolder dir("layout");
    const std::string path = dir.file("out.txt");
    std::string out;
    {
        Report r(path);
        r.page.left = 200;
        epclgroup g = {nullptr, 40, nullptr, 0, 0};
        const epclfield f = {column, width, justification, mode, &g};
        const epclctext t = {int32_t(std::strlen(text)), text};
        epclbifld(&f, nullptr, &t, flags);
        epclbpgrp(&g, &r.page, 1);
    }
    return slurp(path);
}

} // namespace

TEST(Layout, PageLengthIsAtLeast63AndWidthZeroIs80)
{
    TemporaryFolder dir("layout");
    Report r(dir.file("a.txt"), 0, 40);
    EXPECT_EQ(r.page.length, 63);
    EXPECT_EQ(r.page.header.a.width, 80);
    Report s(dir.file("b.txt"), 100, 70);
    EXPECT_EQ(s.page.length, 70);
    EXPECT_EQ(s.page.header.b.width, 100);
}

TEST(Layout, FieldsWrapCutOrStarByModeAndJustify)
{
    const char *thirty = "abcdefghijklmnopqrstuvwxyz0123";
    struct Case {
        const char *text;
        uint16_t column, width;
        uint8_t justification, mode;
        uint32_t flags;
        const char *expected;
    } cases[] = {
        {thirty, 1, 10, EPCL_LEFT, EPCL_WRAP, 0, "abcdefghij\nklmnopqrst\nuvwxyz0123\n"},
        {thirty, 1, 10, EPCL_LEFT, EPCL_CUT, 0, "abcdefghij\n"},
        {thirty, 1, 10, EPCL_LEFT, EPCL_STARS, 0, "**********\n"},
        {"short", 1, 10, EPCL_LEFT, EPCL_STARS, 0, "short\n"},
        {"12345", 1, 10, EPCL_CENTRE, EPCL_CUT, 0, "  12345\n"},
        {"12345", 3, 10, EPCL_RIGHT, EPCL_CUT, 0, "       12345\n"},
        {"abcd\nefgh", 1, 10, EPCL_LEFT, EPCL_WRAP, 0, "abcd \nefgh\n"},
        {"ab\r\ncd", 1, 10, EPCL_LEFT, EPCL_WRAP, 0, "ab  \ncd\n"},
        {"abcd\nefgh", 1, 10, EPCL_LEFT, EPCL_WRAP, EPCL_AS_IS, "abcd\nefgh\n"},
        {"one two   three", 1, 8, EPCL_LEFT, EPCL_WRAP, 0, "one two \nthree\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(placed(c.text, c.column, c.width, c.justification, c.mode, c.flags), c.expected) << c.text;
}

namespace {
void new_page(epclpage *page)
{
    vur__sup_newpage(page);
}
} // namespace

// 150 one-line records on pages of 63 lines: the first page has no form feed before it,
// every later one has one; grep counts them.
TEST(Layout, PagesAfterTheFirstStartWithAFormFeed)
{
    TemporaryFolder dir("layout");
    const std::string path = dir.file("pages.txt");
    uint32_t pages = 0;
    {
        Report r(path);
        epclgroup g = {nullptr, 80, new_page, 1, 0};
        for (int i = 0; i < 150; ++i) {
            const std::string text = "record " + std::to_string(i);
            const epclfield f = {2, 20, EPCL_LEFT, EPCL_CUT, &g};
            const epclctext t = {int32_t(text.size()), text.c_str()};
            epclbifld(&f, nullptr, &t, 0);
            epclbpgrp(&g, &r.page, 1);
        }
        pages = r.page.number;
    }
    EXPECT_EQ(pages, 3u);
    EXPECT_EQ(run_command("grep -c \"$(printf '\\f')\" " + path), std::to_string(pages - 1) + "\n");
    const std::string text = slurp(path);
    EXPECT_NE(text.rfind("\f", 0), 0u);
    EXPECT_EQ(text.find("record 149"), text.rfind("record 149"));
    // Each page: the two header lines, a blank line, then its records; the page number ends
    // in the last column.
    const size_t second = text.find("\f\n");
    ASSERT_NE(second, std::string::npos);
    const std::string header = text.substr(second + 2, text.find('\n', second + 2) - second - 2);
    EXPECT_EQ(header.size(), 80u);
    EXPECT_EQ(header.back(), '2');
}

// The 21st report in use closes the open one with the lowest page number; writing to that
// one again reopens it in append mode, keeping what it held.
TEST(Layout, TwentyFirstReportClosesTheLowestPageNumberAndAppendsLater)
{
    TemporaryFolder dir("layout");
    epclpage *files[EPCL_OPEN_FILES] = {};
    std::vector<epclpage> pages(21);
    for (size_t i = 0; i < pages.size(); ++i) {
        epclpage &p = pages[i];
        p = {};
        std::snprintf(p.path, sizeof p.path, "%s", dir.file("r" + std::to_string(i) + ".txt").c_str());
        p.files = files;
        vur__sup_setup_reportw(nullptr, nullptr, 80, 63, &p, nullptr);
        p.number = uint32_t(i == 7 ? 1 : 5);
        if (i < 20) {
            ASSERT_NE(vur__open_report_file(&p, "wb+"), nullptr);
        }
        p.left = 100;
        epclbpnl(&p);
    }
    EXPECT_NE(vur__open_report_file(&pages[20], "wb+"), nullptr);
    EXPECT_EQ(pages[7].file, nullptr);
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(i == 7 || pages[size_t(i)].file) << i;
    }
    epclbpnl(&pages[7]);
    std::fflush(pages[7].file);
    EXPECT_EQ(slurp(pages[7].path), " \n \n");
    for (epclpage &p : pages)
        epclb_close_page(&p);
}
