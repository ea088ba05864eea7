// The pop-up list driven through the headless window system: the release of the opening
// click keeps it up for a click on an entry, a press dragged through the owning view chooses
// the row it is released on, the keys walk round the entries over the separators, Escape
// reports nothing, and accepting at once reports the first entry.
#include "gui_internal.h"
#include "popup_program.h"
#include "win_dc.h"

namespace {

TEST(PopupList, KeysWalkRoundOverSeparatorsAndEscapeReportsNothing)
{
    popup_program p("popupkeys");
    ASSERT_NE(p.owner, nullptr);
    ucpm_list l = p.list({"first", "-", "second", "third", "-"});
    ASSERT_EQ(ucpmru(p.ctx, &l, 20, 20, p.owner), 0);
    p.pump();
    ui_view *list = p.list_view();
    ASSERT_NE(list, p.owner);
    // the release of the opening click where it was pressed keeps the list up
    p.send(p.owner, UIEV_BUTTON_UP, 20, 20);
    ASSERT_EQ(p.list_view(), list);
    // Up from the first entry goes to the last one that is no separator, Down wraps back
    p.send(list, UIEV_KEY, 0, K_UP);
    p.send(list, UIEV_KEY, 0, K_DOWN);
    p.send(list, UIEV_KEY, 0, K_DOWN);
    p.send(list, UIEV_KEY, 0, K_UP);
    p.send(list, UIEV_KEY, 0, K_UP);
    p.send(list, UIEV_KEY, 0, K_ENTER);
    ASSERT_TRUE(p.until([&] { return !p.chosen.empty(); }));
    EXPECT_EQ(p.chosen, (std::vector<uintptr_t>{103}));

    p.chosen.clear();
    ASSERT_EQ(ucpmru(p.ctx, &l, 20, 20, p.owner), 0);
    p.pump();
    p.send(p.owner, UIEV_BUTTON_UP, 20, 20);
    list = p.list_view();
    p.send(list, UIEV_KEY, 0, K_DOWN);
    p.send(list, UIEV_KEY, 0, K_ESC);
    p.pump();
    EXPECT_TRUE(p.chosen.empty());
    // a click where the list opened leaves it up; the next click on an entry chooses it
    p.chosen.clear();
    ASSERT_EQ(ucpmru(p.ctx, &l, 20, 20, p.owner), 0);
    p.pump();
    p.send(p.owner, UIEV_BUTTON_UP, 20, 20);
    list = p.list_view();
    ASSERT_NE(list, nullptr);
    ui_extent extent{};
    ui_view_attrs f{};
    f.mask = 0x20000;
    uivwg(p.ctx, p.owner, &f);
    uitxme(p.ctx, "Xy", 2, f.font ? static_cast<ui_font *>(f.font) : uiwsgf(p.ctx), 0, 1, -1, &extent);
    const int row = extent.height * 125 / 100;
    p.send(list, UIEV_BUTTON_DOWN, 10, uintptr_t(2 * row + row / 2));
    p.send(list, UIEV_BUTTON_UP, 10, uintptr_t(2 * row + row / 2));
    ASSERT_TRUE(p.until([&] { return !p.chosen.empty(); }));
    EXPECT_EQ(p.chosen, (std::vector<uintptr_t>{102}));
    // a press dragged through the owning view and released elsewhere chooses the row under it
    p.chosen.clear();
    ASSERT_EQ(ucpmru(p.ctx, &l, 20, 20, p.owner), 0);
    p.pump();
    p.send(p.owner, UIEV_MOTION, 20, uintptr_t(20 + row));
    p.send(p.owner, UIEV_MOTION, 20, uintptr_t(20 + 3 * row));
    p.send(p.owner, UIEV_BUTTON_UP, 20, uintptr_t(20 + 3 * row));
    ASSERT_TRUE(p.until([&] { return !p.chosen.empty(); }));
    EXPECT_EQ(p.chosen, (std::vector<uintptr_t>{103}));
    // accepting at once reports the first entry
    p.chosen.clear();
    ASSERT_EQ(ucpmru(p.ctx, &l, 20, 20, p.owner), 0);
    p.pump();
    p.send(p.owner, UIEV_BUTTON_UP, 20, 20);
    p.send(p.list_view(), UIEV_KEY, 0, K_ENTER);
    ASSERT_TRUE(p.until([&] { return !p.chosen.empty(); }));
    EXPECT_EQ(p.chosen, (std::vector<uintptr_t>{100}));
}

// An entry keeps the spaces between its words: "General Layout" is drawn wider than
// "GeneralLayout" by its space (entries once were drawn justified to a width of 0, which took
// the spaces away).
TEST(PopupList, AnEntryKeepsTheSpaceBetweenItsWords)
{
    popup_program p("popupspace");
    ASSERT_NE(p.owner, nullptr);
    ucpm_list l = p.list({"General Layout", "GeneralLayout"});
    ASSERT_EQ(ucpmru(p.ctx, &l, 20, 20, p.owner), 0);
    p.pump();
    p.send(p.owner, UIEV_BUTTON_UP, 20, 20);
    ui_view *list = p.list_view();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->system, nullptr);
    const win_dc *raster = win_window_raster(list->system);
    ASSERT_NE(raster, nullptr);
    ui_view_attrs size{};
    size.mask = 0x10;
    uivwg(p.ctx, list, &size);
    const int row = size.height / 2;
    // The columns of a row's inside that hold black ink: from the first to the last.
    auto span = [&](int index) {
        int first = -1, last = -1;
        for (int x = 8; x < size.width - 8; ++x)
            for (int y = row * index + 3; y < row * (index + 1) - 3; ++y)
                if ((win_dc_get_pixel(raster, x, y) & 0xFFFFFF) == 0) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
        return first < 0 ? 0 : last - first + 1;
    };
    const int spaced = span(0), joined = span(1);
    ASSERT_GT(joined, 40) << "the second entry's text";
    EXPECT_GE(spaced - joined, 2) << "the space is drawn as wide as it is";
    p.send(list, UIEV_KEY, 0, K_ESC);
}

}  // namespace
