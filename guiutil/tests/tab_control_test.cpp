// The tab control driven through the headless window system: its lists and index as set and
// read back, the pages it shows and hides below its parent, the keys and clicks that change
// the tab and what the owner hears of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dostrim.h"
#include "gui_internal.h"
#include "kolvane.h"
#include "png_pixels.h"
#include "temporary_folder.h"
#include "ut_context.h"
#include "win.h"
#include "win_dc.h"

namespace {

class TabControl : public ::testing::Test {
protected:
    ut_context *context = nullptr;
    ui_window *root = nullptr;
    ui_view *panel = nullptr;
    std::vector<uint32_t> heard;

    static int record(ut_context *, ui_event *event, void *user)
    {
        static_cast<TabControl *>(user)->heard.push_back(uint32_t(event->word[0]));
        return 0;
    }

    void SetUp() override
    {
        win_use_manual_clock();
        context = utcnc();
        ASSERT_NE(context, nullptr);
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        ASSERT_EQ(uiapst(context, nullptr), 0);
        ASSERT_EQ(uiwsst(context, nullptr), 0);
        ASSERT_EQ(uiwsgr(context, &root), 0);
        ui_view_attrs attrs = shown_at(0, 0, 400, 300);
        panel = uivwc(context, uidnvc(), uiwnzContentView(root), &attrs, nullptr);
        ASSERT_NE(panel, nullptr);
        drain();
    }

    void TearDown() override
    {
        EXPECT_EQ(uivwd(context, panel), 0);
        drain();
        EXPECT_EQ(uiwssh(context), 0);
        EXPECT_EQ(uiapsh(context), 0);
        EXPECT_EQ(utcnd(context), 0);
    }

    ui_view_attrs shown_at(int x, int y, int width, int height)
    {
        ui_view_attrs attrs{};
        attrs.mask = 0x1 | 0x4 | 0x10 | 0x40000000 | 0x80000000u;
        attrs.callback = record;
        attrs.user_data = this;
        attrs.x = int16_t(x);
        attrs.y = int16_t(y);
        attrs.width = int16_t(width);
        attrs.height = int16_t(height);
        attrs.event_mask = 0xF;
        attrs.mask2 = 0x1;
        attrs.mapped = 1;
        return attrs;
    }

    void drain()
    {
        int quit = 0;
        ASSERT_EQ(uiwsrnb(context, &quit), 0);
    }

    static std::vector<ui_string> strings(const std::vector<const char *> &texts)
    {
        std::vector<ui_string> out;
        for (const char *t : texts)
            out.push_back(ui_string{const_cast<char *>(t), int32_t(std::strlen(t)), 0});
        return out;
    }

    // A tab control across the top of the panel, 40 high.
    ui_view *tabs(std::vector<const char *> items, std::vector<const char *> pages, uint16_t index)
    {
        std::vector<ui_string> i = strings(items), p = strings(pages);
        uc_tab_attrs attrs{};
        attrs.mask = 0x1 | 0x2 | 0x4;
        attrs.item_count = uint16_t(i.size());
        attrs.items = i.data();
        attrs.value_index = index;
        attrs.page_count = uint16_t(p.size());
        attrs.pages = p.data();
        ui_view_attrs view = shown_at(0, 0, 400, 40);
        // black on white in the application's colours
        view.mask |= 0x4000 | 0x8000;
        view.foreground = 0;
        view.background = 1;
        ui_view *made = uctcc(context, panel, &view, &attrs);
        drain();
        return made;
    }

    // A page view of the panel, known by its name.
    ui_view *page(const char *name, int y)
    {
        ui_view_attrs attrs = shown_at(0, y, 400, 40);
        attrs.mask2 |= 0x40;
        attrs.name = ui_string{const_cast<char *>(name), int32_t(std::strlen(name)), 0};
        return uivwc(context, uidnvc(), panel, &attrs, nullptr);
    }

    bool shown(ui_view *view)
    {
        ui_view_attrs attrs{};
        attrs.mask = 0x80000000u;
        attrs.mask2 = 0x1;
        EXPECT_EQ(uivwg(context, view, &attrs), 0);
        return attrs.mapped != 0;
    }

    std::vector<std::string> texts(const ui_string *entries, uint16_t count)
    {
        std::vector<std::string> out;
        for (uint16_t i = 0; i < count; ++i)
            out.emplace_back(entries[i].text, size_t(entries[i].length));
        return out;
    }
};

TEST_F(TabControl, ListsAndIndexAsSetAndGot)
{
    ui_view *tab = tabs({"Alpha", "Beta", "Gamma"}, {"P1", "P2", "P3"}, 2);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(uctcsu(context), 0);
    uc_tab_attrs got{};
    got.mask = 0x1 | 0x2 | 0x4;
    ASSERT_EQ(uctcg(context, tab, &got), 0);
    EXPECT_EQ(texts(got.items, got.item_count), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(texts(got.pages, got.page_count), (std::vector<std::string>{"P1", "P2", "P3"}));
    EXPECT_EQ(got.value_index, 2);
    uctcf(context, &got);
    EXPECT_EQ(got.items, nullptr);

    // Fewer items than the index: back to the first tab. An empty list keeps none.
    std::vector<ui_string> one = strings({"Only"});
    uc_tab_attrs fewer{};
    fewer.mask = 0x1;
    fewer.item_count = 1;
    fewer.items = one.data();
    ASSERT_EQ(uctcs(context, tab, &fewer), 0);
    EXPECT_EQ(uctcgi(context, tab), 0);
    fewer.item_count = 0;
    fewer.items = nullptr;
    ASSERT_EQ(uctcs(context, tab, &fewer), 0);
    got = uc_tab_attrs{};
    got.mask = 0x1;
    ASSERT_EQ(uctcg(context, tab, &got), 0);
    EXPECT_EQ(got.item_count, 0);
    EXPECT_EQ(got.items, nullptr);

    EXPECT_EQ(uctcs(context, panel, &fewer), 17) << "a view of another class";
    EXPECT_EQ(uctcgi(context, panel), 0);
    EXPECT_EQ(uivwd(context, tab), 0);
    drain();
}

// Only the current tab's page is shown; an index beyond the pages hides the page that was
// current; a page view selects the tab its name labels.
TEST_F(TabControl, OnlyTheCurrentTabsPageIsShown)
{
    ui_view *pages[3] = {page("P1", 50), page("P2", 100), page("P3", 150)};
    for (ui_view *p : pages)
        ASSERT_NE(p, nullptr);
    drain();
    ui_view *tab = tabs({"P1", "P2", "P3", "More"}, {"P1", "P2", "P3"}, 1);
    ASSERT_NE(tab, nullptr);
    EXPECT_FALSE(shown(pages[0]));
    EXPECT_TRUE(shown(pages[1]));
    EXPECT_FALSE(shown(pages[2]));
    ASSERT_EQ(uctcsi(context, tab, 2), 0);
    EXPECT_FALSE(shown(pages[1]));
    EXPECT_TRUE(shown(pages[2]));
    ASSERT_EQ(uctcsi(context, tab, 3), 0);
    for (ui_view *p : pages)
        EXPECT_FALSE(shown(p)) << "no page for the fourth tab: the third goes";
    EXPECT_EQ(uctcnp(context, tab, pages[0]), 0);
    EXPECT_EQ(uctcgi(context, tab), 0);
    EXPECT_TRUE(shown(pages[0]));
    EXPECT_EQ(uctcnp(context, tab, panel), 1) << "no label names the panel";
    EXPECT_EQ(uivwd(context, tab), 0);
    drain();
}

// Right after the last tab comes the first, Left before the first the last; the key is
// taken.
TEST_F(TabControl, LeftAndRightWrapAround)
{
    ui_view *tab = tabs({"A", "B", "C"}, {}, 2);
    ASSERT_NE(tab, nullptr);
    const struct {
        uint16_t from;
        uint32_t symbol;
        uint16_t to;
    } cases[] = {{2, 9, 0}, {0, 8, 2}, {1, 9, 2}, {1, 8, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " symbol " << c.symbol);
        ASSERT_EQ(uctcsi(context, tab, c.from), 0);
        ui_event key{};
        key.word[0] = UIEV_KEY;
        key.word[1] = reinterpret_cast<uintptr_t>(tab);
        key.word[3] = uikycfs(context, c.symbol);
        ASSERT_NE(key.word[3], 0u);
        uiedvw(context, tab, &key);
        EXPECT_EQ(uctcgi(context, tab), c.to);
        EXPECT_EQ(key.word[7], 1u);
    }
    EXPECT_EQ(uivwd(context, tab), 0);
    drain();
}

// A press selects the tab under it and the owner hears of the click; a press left of the
// margin selects nothing but is heard. Labels this long leave room for fewer columns than
// tabs, so the row is shared among the four tabs.
TEST_F(TabControl, APressSelectsTheTabUnderItAndTheOwnerHearsIt)
{
    ui_view *tab = tabs({"Destination settings", "Parameter form pages", "Report layout pages", "Mail and distribution"},
                        {}, 0);
    ASSERT_NE(tab, nullptr);
    const int margin = 40 / 4, per = (400 - 2 * margin) / 4 + 1;
    const struct {
        int x;
        uint16_t selected;
    } cases[] = {{margin + 2 * per + 1, 2}, {margin + 3 * per + per / 2, 3}, {margin - 3, 3}, {margin + 1, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.x);
        heard.clear();
        ui_event press{};
        press.word[0] = UIEV_BUTTON_DOWN;
        press.word[1] = reinterpret_cast<uintptr_t>(tab);
        press.word[2] = uintptr_t(c.x);
        press.word[3] = 20;
        uiedvw(context, tab, &press);
        drain();
        EXPECT_EQ(uctcgi(context, tab), c.selected);
        EXPECT_EQ(std::count(heard.begin(), heard.end(), uint32_t(UC_TAB_CLICKED)), 1);
    }
    EXPECT_EQ(uivwd(context, tab), 0);
    drain();
}

// The tabs as drawn, read back by ImageMagick: every tab's top edge lies a quarter of the
// height down, the current one's two pixels higher, lit in the highlight colour; the label is
// written inside it.
TEST_F(TabControl, TheCurrentTabStandsTwoPixelsHigher)
{
    // on a white parent the highlight is grey
    ui_view_attrs white{};
    white.mask = 0x8000;
    white.background = 1;
    ASSERT_EQ(uivws(context, panel, &white), 0);
    ui_view *tab = tabs({"Destination settings", "Parameter form pages", "Report layout pages", "Mail and distribution"},
                        {}, 1);
    ASSERT_NE(tab, nullptr);
    ASSERT_EQ(uiwssy(context), 0);
    TemporaryFolder folder("tab-control");
    const std::string png = folder.file("tabs.png");
    win_window *top = tab->system;
    while (win_parent(top))
        top = win_parent(top);
    ASSERT_EQ(win_dc_write_png(win_window_raster(top), png.c_str()), 0);
    int ox = 0, oy = 0, tx = 0, ty = 0;
    win_client_to_screen(tab->system, &ox, &oy);
    win_client_to_screen(top, &tx, &ty);
    auto pixels = read_png(png, "400x40+" + std::to_string(ox - tx) + "+" + std::to_string(oy - ty));
    auto at = [&](int x, int y) { return pixels[{ox - tx + x, oy - ty + y}]; };
    const int margin = 40 / 4, per = (400 - 2 * margin) / 4 + 1;
    const uint32_t background = at(1, 1);
    const int other = margin + per / 2, current = margin + per + per / 2;
    EXPECT_NE(at(current, margin - 2), background) << "the current tab's top edge";
    EXPECT_EQ(at(other, margin - 2), background) << "nothing above the other tabs";
    EXPECT_NE(at(other, margin), background) << "another tab's top edge";
    EXPECT_EQ(at(other, margin), at(current, margin - 2)) << "both lit alike";
    int written = 0;
    for (int y = margin + 3; y < 38; ++y)
        for (int x = margin + per + 4; x < margin + 2 * per - 4; ++x)
            written += at(x, y) == 0x000000u;
    EXPECT_GT(written, 20) << "the current tab's label in black";

    EXPECT_EQ(uivwd(context, tab), 0);
    drain();
}

// A label keeps the spaces between its words: "General Layout" is drawn wider than
// "GeneralLayout" by its space (labels once were drawn justified to a width of 0, which took
// the spaces away).
TEST_F(TabControl, ALabelKeepsTheSpaceBetweenItsWords)
{
    ui_view_attrs white{};
    white.mask = 0x8000;
    white.background = 1;
    ASSERT_EQ(uivws(context, panel, &white), 0);
    ui_view *tab = tabs({"General Layout", "GeneralLayout", "Field"}, {}, 2);
    ASSERT_NE(tab, nullptr);
    ASSERT_EQ(uiwssy(context), 0);
    TemporaryFolder folder("tab-control-space");
    const std::string png = folder.file("tabs.png");
    win_window *top = tab->system;
    while (win_parent(top))
        top = win_parent(top);
    ASSERT_EQ(win_dc_write_png(win_window_raster(top), png.c_str()), 0);
    int ox = 0, oy = 0, tx = 0, ty = 0;
    win_client_to_screen(tab->system, &ox, &oy);
    win_client_to_screen(top, &tx, &ty);
    auto pixels = read_png(png, "400x40+" + std::to_string(ox - tx) + "+" + std::to_string(oy - ty));
    auto at = [&](int x, int y) { return pixels[{ox - tx + x, oy - ty + y}]; };
    const int margin = 40 / 4;
    // The columns across the tabs that hold dark ink (a small face's edges are grey), in runs
    // apart by more than a space: the tabs' frames and their labels, each label the first run
    // wider than a frame inside its tab. The tabs are as wide as their labels ask.
    const auto dark = [](uint32_t rgb) {
        return ((rgb >> 16) & 0xFF) < 0x80 && ((rgb >> 8) & 0xFF) < 0x80 && (rgb & 0xFF) < 0x80;
    };
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < 400; ++x) {
        bool ink = false;
        for (int y = margin + 3; y < 38 && !ink; ++y)
            ink = dark(at(x, y));
        if (!ink)
            continue;
        if (!runs.empty() && x - runs.back().second <= 6)
            runs.back().second = x;
        else
            runs.emplace_back(x, x);
    }
    std::vector<int> labels;
    for (const auto &[first, last] : runs)
        if (last - first + 1 > 20)
            labels.push_back(last - first + 1);
    ASSERT_GE(labels.size(), 2u) << "the first two tabs' labels";
    const int spaced = labels[0], joined = labels[1];
    ASSERT_GT(joined, 40) << "the second tab's label";
    EXPECT_GE(spaced - joined, 2) << "the space is drawn as wide as it is";
    EXPECT_EQ(uivwd(context, tab), 0);
    drain();
}

// A tab control left in a window that closes goes with it, its record and all.
TEST_F(TabControl, AControlLeftInAClosingWindowGoesWithIt)
{
    ui_window *dialog = uiwnzCreateDialog(context, "tabs", 300, 200);
    ASSERT_NE(dialog, nullptr);
    std::vector<ui_string> labels = strings({"One", "Two"});
    uc_tab_attrs attrs{};
    attrs.mask = 0x1;
    attrs.item_count = 2;
    attrs.items = labels.data();
    ui_view *tab = uctcc(context, uiwnzContentView(dialog), nullptr, &attrs);
    ASSERT_NE(tab, nullptr);
    drain();
    uiwnzCloseWindow(context, dialog);
    drain();
}

}  // namespace

namespace {

// Labels given in another character set are kept in the control's own, the session's.
TEST_F(TabControl, LabelsAreKeptInTheControlsCharacterSet)
{
    const char *saved = std::getenv("NLS_LANG");
    const std::string old = saved ? saved : "";
    setenv("NLS_LANG", "AMERICAN_AMERICA.WE8ISO8859P1", 1);
    std::vector<ui_string> items{ui_string{const_cast<char *>("Gr\xc3\xb6\xc3\x9f" "e"), 7, 871},
                                 ui_string{const_cast<char *>("plain"), 5, 0}};
    uc_tab_attrs attrs{};
    attrs.mask = 0x1;
    attrs.item_count = 2;
    attrs.items = items.data();
    ui_view_attrs view = shown_at(0, 0, 400, 40);
    ui_view *made = uctcc(context, panel, &view, &attrs);
    if (saved)
        setenv("NLS_LANG", old.c_str(), 1);
    else
        unsetenv("NLS_LANG");
    ASSERT_NE(made, nullptr);
    uc_tab_attrs got{};
    got.mask = 0x1;
    ASSERT_EQ(uctcg(context, made, &got), 0);
    EXPECT_EQ(texts(got.items, got.item_count), (std::vector<std::string>{"Gr\xf6\xdf" "e", "plain"}));
    uctcf(context, &got);
    uivwd(context, made);
    drain();
}

}  // namespace
