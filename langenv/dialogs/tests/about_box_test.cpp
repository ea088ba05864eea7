// The about box: the environment's banner first, then the runtime's and, with a connection,
// the database interface's banner naming the server's version as psql reads it (later lines
// indented three blanks), then the libraries' versions; opened again it is filled afresh.
#include "dialog_host.h"
#include "dialogs_internal.h"
#include "run_command.h"
#include "win_dc.h"

#include <gtest/gtest.h>

namespace {

class AboutBox : public DialogHost, public testing::Test {
protected:
    std::string box_text(ui_window *w)
    {
        ui_tedit_attrs a{};
        a.mask = 0x20;
        uiteg(t, V(w, 6), &a);
        std::string s(a.value.text ? a.value.text : "", a.value.text && a.value.length > 0 ? size_t(a.value.length) : 0);
        uitef(t, &a);
        return s;
    }
    static std::vector<std::string> lines(const std::string &text)
    {
        std::vector<std::string> out;
        size_t from = 0;
        for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
            out.push_back(text.substr(from, at - from));
        if (from < text.size())
            out.push_back(text.substr(from));
        return out;
    }
};

TEST_F(AboutBox, WithoutAConnectionThereIsNoDatabaseLine)
{
    ui_window *w = deuabopen(ui, nullptr);
    ASSERT_NE(w, nullptr) << std::hex << caxercode(c);
    EXPECT_TRUE(shown(w));
    const std::vector<std::string> all = lines(box_text(w));
    ASSERT_GE(all.size(), 7u) << box_text(w);
    EXPECT_EQ(all[2].rfind("Toolkit ", 0), 0u) << "the runtime's line, then at once the toolkit's";
    EXPECT_EQ(all[3].rfind("Common area ", 0), 0u);
    for (const std::string &l : all)
        EXPECT_FALSE(l.empty()) << box_text(w);
    EXPECT_EQ(deuabopen(ui, nullptr), w);
    EXPECT_EQ(lines(box_text(w)), all) << "filled afresh, not appended to";
}

TEST_F(AboutBox, TheServersBannerIsPsqlsVersion)
{
    const char *pg = std::getenv("QUENDAL_PG");
    ASSERT_NE(pg, nullptr) << "QUENDAL_PG names the test server";
    ASSERT_EQ(deiininterpret(c, interpreter(), (std::string(".connect db \"quendal@pg:") + pg + "\"\n").c_str(), 1), 0u);
    ui_window *w = deuabopen(ui, nullptr);
    ASSERT_NE(w, nullptr);
    std::string version = run_command("psql -X -At '" + std::string(pg) + "' -c 'select version()'");
    while (!version.empty() && version.back() == '\n')
        version.pop_back();
    const std::vector<std::string> all = lines(box_text(w));
    ASSERT_GE(all.size(), 3u);
    // The database interface's banner names the server by the version the server itself gives,
    // and its next line is the server's own, indented.
    const std::string server = version.substr(0, version.find(' ', version.find(' ') + 1));
    ASSERT_EQ(server.rfind("PostgreSQL ", 0), 0u) << version;
    ASSERT_GE(all.size(), 5u);
    EXPECT_NE(all[2].find("(" + server + ")"), std::string::npos) << box_text(w);
    EXPECT_EQ(all[3], "   " + version) << box_text(w);
    EXPECT_EQ(all[4].rfind("Toolkit ", 0), 0u);
}

// The two logo views paint the environment's icons: the first its red ring, the second the
// database's discs, each inside its own view.
TEST_F(AboutBox, TheLogoViewsPaintTheirIcons)
{
    ui_window *w = deuabopen(ui, nullptr);
    ASSERT_NE(w, nullptr) << std::hex << caxercode(c);
    pump();
    const win_dc *raster = win_window_raster(static_cast<win_window *>(ui0mgwh(t, w)));
    ASSERT_NE(raster, nullptr);
    auto count = [&](uint32_t colour, int x0, int x1) {
        int n = 0;
        for (int y = 0; y < win_dc_height(raster); ++y)
            for (int x = x0; x < x1 && x < win_dc_width(raster); ++x)
                n += win_dc_get_pixel(raster, x, y) == colour;
        return n;
    };
    const int width = win_dc_width(raster);
    EXPECT_GT(count(0x000000FF, 0, width / 2), 200) << "the red ring on the left";
    EXPECT_EQ(count(0x000000FF, width / 2, width), 0);
    EXPECT_GT(count(0x00C08040, width / 2, width), 200) << "the discs on the right";
    EXPECT_EQ(count(0x00C08040, 0, width / 2), 0);
}

TEST(ServerBanner, LinesAfterTheFirstAreIndentedThreeBlanks)
{
    EXPECT_EQ(deud::indented_banner("one"), "one");
    EXPECT_EQ(deud::indented_banner("one\ntwo\nthree"), "one\n   two\n   three");
}

}  // namespace
