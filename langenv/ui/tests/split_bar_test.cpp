// The split bar between two stacked panes of a headless window: pointer presses, moves and
// releases on the grip (as the toolkit delivers them, in the grip's coordinates) end in the
// owner's resize callback with the two extents, and a slide re-apportions the panes.
#include "deu.h"
#include "kolvane_controls.h"
#include "ui_host.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Keeps the callback's calls in the order they came, so a test can check the values and also that
// exactly one call, or none, was made.
struct Extents {
    std::vector<std::pair<int, int>> calls;
};

// `data` is the resize_data given at init, the address of the fixture's Extents; the context and
// the view are not looked at.
void record(ca_context *, uintptr_t data, ui_view *, int16_t first, int16_t second)
{
    reinterpret_cast<Extents *>(data)->calls.push_back({first, second});
}

class SplitBar : public testing::Test {
protected:
    // `host` has to stay the first member: the shorthands below read it in their initializers, and
    // members are initialized in order of declaration.
    UiHost host{nullptr, nullptr};
    ut_context *toolkit = host.toolkit;
    ModelSession *model = host.model;
    deu_context *ui = host.ui;
    ui_window *window = nullptr;
    ui_view *first = nullptr, *grip = nullptr, *second = nullptr;
    Extents extents;

    ui_view *drawn(int16_t y, int16_t height)
    {
        ui_view_attrs a{};
        a.mask = 0x4 | 0x10;
        a.y = y;
        a.width = 300;
        a.height = height;
        ui_drawn_attrs d{};
        return uidnc(toolkit, uiwngc(toolkit, window), &a, &d);
    }
    void SetUp() override
    {
        ASSERT_NE(ui, nullptr);
        // The height of 201 is 100 + 5 + 96, so the first pane, the grip and the second pane fill
        // the window without a gap.
        window = host.window(300, 201);
        first = drawn(0, 100);
        grip = drawn(100, 5);
        second = drawn(105, 96);
        ASSERT_TRUE(first && grip && second);
        deusl_request bar{};
        bar.mask = 0x2 | 0x4 | 0x8 | 0x10 | 0x20;
        bar.first = first;
        bar.second = second;
        bar.first_extent = 100;
        bar.second_extent = 96;
        bar.resize = record;
        bar.resize_data = reinterpret_cast<uintptr_t>(&extents);
        ASSERT_EQ(deuslinit(ui, grip, &bar), 0u);
    }
    void TearDown() override
    {
        // The bar is taken off the grip while the grip still exists; the window goes next, and the
        // host's destructor ends the UI context and the toolkit after that.
        EXPECT_EQ(deusldestroy(toolkit, grip), 0u);
        uiwnd(toolkit, window);
    }
    void pointer(uint32_t code, int16_t y)
    {
        ui_event e{};
        e.word[0] = code;
        e.word[1] = reinterpret_cast<uintptr_t>(grip);
        e.word[2] = 10;
        // The cast keeps a negative y to 16 bits: -50 goes in as 65486 instead of being
        // sign-extended over the whole word.
        e.word[3] = static_cast<uint16_t>(y);
        uivrce(toolkit, grip, &e);
    }
    int16_t height(ui_view *view)
    {
        ui_view_attrs a{};
        a.mask = 0x10;
        uivwg(toolkit, view, &a);
        return a.height;
    }
};

TEST_F(SplitBar, ExtentsSetWithTheCallbackAtInitReachItOnlyLater)
{
    EXPECT_TRUE(extents.calls.empty()) << "the extents were applied before the callback was stored";
    deusl_request r{};
    r.mask = 0x8 | 0x200;
    r.first_extent = 30;
    r.second_extent = 70;
    r.thickness = 4;
    // The callback is stored by now, so this set makes one call, with 30 and 70.
    ASSERT_EQ(deuslset(toolkit, grip, &r), 0u);
    EXPECT_EQ(extents.calls, (std::vector<std::pair<int, int>>{{30, 70}}));
    deusl_request back{};
    back.mask = 0x1 | 0x8 | 0x100 | 0x200;
    ASSERT_EQ(deuslget(toolkit, grip, &back), 0u);
    EXPECT_EQ(back.orientation, 0u);
    EXPECT_EQ(back.ui, ui);
    EXPECT_EQ(back.thickness, 4);
}

TEST_F(SplitBar, ADragEndsInTheExtentsOfItsReleaseClampedToThePanes)
{
    // The expected first extent is the grip's 100 plus the release, held to 0..201, and the second
    // is what is left of 201: -50 gives 50 and 151, 200 gives 300 cut to 201, and -150 gives -50
    // raised to 0. Where the press was does not enter into it.
    struct Case {
        int16_t release;  // in the grip's coordinates; the grip stands at 100
        std::pair<int, int> expected;
    } cases[] = {
        {-50, {50, 151}},
        {200, {201, 0}},  // beyond the second pane's far edge
        {-150, {0, 201}},
        {2, {102, 99}},
    };
    for (const Case &k : cases) {
        extents.calls.clear();
        pointer(4122, 2);
        // The single call expected below is counted over press, move and release together, so a
        // move that reported extents as well would fail the case.
        pointer(4124, k.release);
        pointer(4123, k.release);
        ASSERT_EQ(extents.calls.size(), 1u) << k.release;
        EXPECT_EQ(extents.calls[0], k.expected) << k.release;
    }
    // Without a press before it, a release is no drag.
    extents.calls.clear();
    // The last case's release ended its drag, so no press is pending here.
    pointer(4123, 20);
    EXPECT_TRUE(extents.calls.empty());
}

TEST_F(SplitBar, SlideSharesTheTotalTheOddUnitToTheSecondPane)
{
    // The panes share 100 + 96 = 196 units; the grip's 5 are not part of it. At 1:3 the first gets
    // 196 / 4 = 49 and the second 147. The total stays the same after each slide, so the cases can
    // follow one another.
    struct Case {
        uint32_t first_share, second_share;
        int16_t first, second;
    } cases[] = {{1, 1, 98, 98}, {1, 0, 196, 0}, {1, 3, 49, 147}};
    for (const Case &k : cases) {
        ASSERT_EQ(deuslslide(model->context, toolkit, grip, k.first_share, k.second_share), 0u);
        EXPECT_EQ(height(first), k.first) << k.first_share << ":" << k.second_share;
        EXPECT_EQ(height(second), k.second);
    }
    ui_view_attrs odd{};
    odd.mask = 0x10;
    odd.width = 300;
    odd.height = 101;
    ASSERT_EQ(uivws(toolkit, first, &odd), 0);
    odd.height = 100;
    ASSERT_EQ(uivws(toolkit, second, &odd), 0);
    // Now 101 + 100 = 201 units are shared: the first pane's 100.5 is cut to 100 and the second
    // takes the remaining 101.
    ASSERT_EQ(deuslslide(model->context, toolkit, grip, 1, 1), 0u);
    EXPECT_EQ(height(first), 100);
    EXPECT_EQ(height(second), 101);
    // Laid out by hand, the grip and the second pane follow the first pane's new extent.
    auto top = [&](ui_view *v) {
        ui_view_attrs a{};
        a.mask = 0x4;
        uivwg(toolkit, v, &a);
        return int(a.y);
    };
    // A quarter of 201 is 50.25, cut to 50, which leaves 151. The grip moves to 50 and the second
    // pane to 50 + 5 = 55.
    ASSERT_EQ(deuslslide(model->context, toolkit, grip, 1, 3), 0u);
    EXPECT_EQ(height(first), 50);
    EXPECT_EQ(top(grip), 50);
    EXPECT_EQ(top(second), 55);
    EXPECT_EQ(height(second), 151);
}

}  // namespace
