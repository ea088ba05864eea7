// Logical palettes on the displays of each depth: the static cells, realisation in the
// foreground and the background with the cells it may take, reserved entries, the colours pens
// and brushes draw in, the notice to the windows and the question to a window made active.
#include <gtest/gtest.h>

#include <vector>

#include "win.h"
#include "win_dc.h"
#include "win_palette.h"

namespace {

// The display depth and the message queue outlast a test, so the fixture starts each one at 8 bits
// and puts both back after it. A test must delete the palettes it makes, or the count in TearDown
// fails; the stock palette is not counted.
class Palettes : public ::testing::Test {
protected:
    void SetUp() override { win_set_display_depth(8); }
    void TearDown() override
    {
        win_set_display_depth(24);
        EXPECT_EQ(win_palette_count(), 0u);
        // Palette notices still queued would otherwise turn up in the next test's message loop.
        win_msg drain;
        while (win_peek(&drain, 0, 0, 1)) {
        }
    }

    static win_palette *make(const std::vector<win_palette_entry> &entries)
    {
        return win_palette_create(WIN_PALETTE_VERSION, entries.data(), int(entries.size()));
    }
    // A colour the static cells do not have: (i, 7, 200) for i below 236.
    static std::vector<win_palette_entry> fresh(int count, uint8_t green = 7)
    {
        // The default of green 7 and blue 200 keeps the entries apart from the static colours, and
        // red makes each one distinct. At 8 bits 256 - 20 = 236 cells are free, so fresh(236)
        // fills them exactly.
        std::vector<win_palette_entry> entries;
        for (int i = 0; i < count; ++i)
            entries.push_back({uint8_t(i), green, 200, 0});
        return entries;
    }
    // The pixel a solid rectangle in the colour draws.
    static uint32_t drawn(win_dc *dc, uint32_t colour)
    {
        // Without a pen the brush alone decides the pixel read at (1, 1). Colours carry red in the
        // lowest byte, so 0x0000F0 is a red of 240.
        win_dc_set_pen(dc, WIN_PS_NULL, 1, 0);
        win_dc_set_brush_solid(dc, colour);
        win_dc_rectangle(dc, 0, 0, 3, 3);
        return win_dc_get_pixel(dc, 1, 1);
    }
};

TEST_F(Palettes, EachDepthHasItsSystemPaletteAndStaticColours)
{
    struct {
        int depth, size, statics;
    } cases[] = {{1, 2, 2}, {4, 16, 16}, {8, 256, 20}, {24, 0, 0}};
    for (const auto &c : cases) {
        win_set_display_depth(c.depth);
        EXPECT_EQ(win_system_palette_size(), c.size) << c.depth;
        EXPECT_EQ(win_system_palette_statics(), c.statics) << c.depth;
        // True colour has no system palette: its size is 0, and front() and back() need at least
        // one cell.
        if (c.size) {
            std::vector<win_palette_entry> cells(size_t(c.size));
            ASSERT_EQ(win_system_palette_entries(0, c.size, cells.data()), c.size);
            EXPECT_EQ(cells.front().red + cells.front().green + cells.front().blue, 0) << c.depth;
            EXPECT_EQ(cells.back().red + cells.back().green + cells.back().blue, 3 * 255) << c.depth;
        }
    }
    // a plain colour draws in the nearest static colour; true colour draws it as it is
    win_dc *dc = win_dc_create(4, 4);
    // The same context serves all the depths below, so its drawing has to follow the display depth
    // at the time of drawing, not the one it was made at.
    ASSERT_NE(dc, nullptr);
    win_set_display_depth(4);
    EXPECT_EQ(drawn(dc, 0x0000F0), 0x0000FFu) << "nearly red becomes red";
    win_set_display_depth(1);
    EXPECT_EQ(drawn(dc, 0x303030), 0x000000u);
    EXPECT_EQ(drawn(dc, 0xD0D0D0), 0xFFFFFFu);
    win_set_display_depth(24);
    // The leading 02 asks for the nearest palette colour; at 24 bits it is dropped and the rest is
    // drawn unchanged.
    EXPECT_EQ(drawn(dc, 0x02303132), 0x303132u);
    win_dc_destroy(dc);
}

TEST_F(Palettes, ForegroundRealisationTakesFreeCellsOnceAndDrawsInThem)
{
    win_dc *dc = win_dc_create(4, 4);
    ASSERT_NE(dc, nullptr);
    std::vector<win_palette_entry> entries = fresh(2);
    entries.push_back({255, 0, 0, 0});   // a static colour is shared, not taken
    win_palette *p = make(entries);
    ASSERT_NE(p, nullptr);
    // Selecting hands back the palette held before, the stock one on a new context. The last
    // argument is 0 for the foreground and 1 for the background.
    EXPECT_EQ(win_dc_select_palette(dc, p, 0), win_stock_default_palette());
    // before realisation a palette colour is the nearest static one
    EXPECT_EQ(drawn(dc, 0x02C80701), 0xFF0000u);
    // Three entries but two cells: pure red is already among the static colours.
    EXPECT_EQ(win_dc_realize_palette(dc), 2);
    EXPECT_EQ(win_dc_realize_palette(dc), 0) << "realised again, nothing changes";
    // 0x02C80701 is blue 200, green 7, red 1, which is entry 1 of fresh(2) and now has a cell of
    // its own.
    EXPECT_EQ(drawn(dc, 0x02C80701), 0xC80701u);
    // Red 2, green 8 matches no entry. Its squared distance to entry 1 is 1 + 1 = 2 and to entry 0
    // it is 4 + 1 = 5, so entry 1 is drawn.
    EXPECT_EQ(drawn(dc, 0x02C80802), 0xC80701u) << "the nearest entry of the palette";
    EXPECT_EQ(drawn(dc, 0x00C80701), 0xFF0000u) << "a plain colour keeps to the static ones";
    std::vector<win_palette_entry> cells(256);
    win_system_palette_entries(0, 256, cells.data());
    // The free cells start at 10 and are filled in the order of the entries, whose reds are 0 and
    // 1.
    EXPECT_EQ(cells[10].red, 0);
    EXPECT_EQ(cells[11].red, 1);
    EXPECT_EQ(win_palette_delete(p), 0) << "selected palettes stay";
    win_dc_select_palette(dc, win_stock_default_palette(), 0);
    EXPECT_EQ(win_palette_delete(p), 1);
    win_dc_destroy(dc);
}

TEST_F(Palettes, TheBackgroundTakesOnlyFreeCellsTheForegroundAnyHeldOne)
{
    win_dc *first = win_dc_create(4, 4), *second = win_dc_create(4, 4);
    ASSERT_TRUE(first && second);
    win_palette *all = make(fresh(236));
    // Green 99 occurs in neither the static colours nor the first palette, so the cells this
    // palette takes can be counted by it further down.
    win_palette *other = make(fresh(2, 99));
    ASSERT_TRUE(all && other);
    win_dc_select_palette(first, all, 0);
    EXPECT_EQ(win_dc_realize_palette(first), 236) << "every free cell";
    win_dc_select_palette(second, other, 1);
    EXPECT_EQ(win_dc_realize_palette(second), 0) << "no free cell is left";
    // For (0, 99, 200) the static (0, 128, 128) is at 29² + 72² = 6025, closer than the first
    // palette's (0, 7, 200) at 92² = 8464.
    EXPECT_EQ(drawn(second, 0x02C86300), 0x808000u) << "the nearest colour the system has";
    // Selecting it again with 0 moves it to the foreground, where it may take cells the first
    // palette holds.
    win_dc_select_palette(second, other, 0);
    EXPECT_EQ(win_dc_realize_palette(second), 2);
    EXPECT_EQ(drawn(second, 0x02C86300), 0xC86300u);
    // the first palette lost two cells: its colours there are the new ones until realised again
    std::vector<win_palette_entry> cells(256);
    win_system_palette_entries(0, 256, cells.data());
    int others = 0;
    for (const auto &c : cells)
        others += c.green == 99;
    EXPECT_EQ(others, 2);
    win_dc_select_palette(first, all, 1);
    EXPECT_EQ(win_dc_realize_palette(first), 0) << "the background takes nothing back";
    // a deleted palette leaves its cells to whoever comes next
    win_dc_select_palette(second, win_stock_default_palette(), 0);
    ASSERT_EQ(win_palette_delete(other), 1);
    win_dc_select_palette(first, all, 1);
    EXPECT_EQ(win_dc_realize_palette(first), 2);
    win_dc_destroy(first);
    win_dc_destroy(second);
    EXPECT_EQ(win_palette_delete(all), 1) << "a destroyed context lets go of its palette";
}

TEST_F(Palettes, ReservedEntriesGetCellsOfTheirOwn)
{
    win_dc *dc = win_dc_create(4, 4);
    ASSERT_NE(dc, nullptr);
    // The plain black entry shares the static black and takes nothing; the two reserved ones each
    // take a cell, though their colours are equal.
    win_palette *p = make({{0, 0, 0, WIN_PC_RESERVED}, {0, 0, 0, 0}, {0, 0, 0, WIN_PC_RESERVED}});
    ASSERT_NE(p, nullptr);
    win_dc_select_palette(dc, p, 0);
    EXPECT_EQ(win_dc_realize_palette(dc), 2) << "black is static, but not for animation";
    win_dc_destroy(dc);
    EXPECT_EQ(win_palette_delete(p), 1);
    EXPECT_EQ(win_palette_create(0x200, nullptr, 0), nullptr);
    EXPECT_EQ(win_palette_delete(win_stock_default_palette()), 0);
}

// Filled by recording_proc and cleared by the test before each step whose messages it counts.
std::vector<win_msg> g_seen;

// Keeps just the two palette messages, since others that reach the windows would spoil the counts.
intptr_t recording_proc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (message == WIN_PALETTECHANGED || message == WIN_QUERYNEWPALETTE)
        g_seen.push_back({window, message, wparam, lparam, 0});
    return 0;
}

TEST_F(Palettes, WindowsHearOfChangesAndTheActiveOneIsAsked)
{
    win_register_class("test_palette", recording_proc);
    g_seen.clear();
    win_window *a = win_create("test_palette", "a", 0, 0, 0, 20, 20, nullptr);
    win_window *b = win_create("test_palette", "b", 0, 30, 0, 20, 20, nullptr);
    ASSERT_TRUE(a && b);
    win_activate(b);
    // No message loop has run yet, so the question reaches the window during win_activate itself.
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].window, b);
    EXPECT_EQ(g_seen[0].message, uint32_t(WIN_QUERYNEWPALETTE));
    g_seen.clear();
    win_palette *p = make(fresh(3));
    win_dc *dc = win_get_dc(a);
    win_dc_select_palette(dc, p, 0);
    EXPECT_EQ(win_dc_realize_palette(dc), 3);
    // Putting the stock palette back before the release leaves p selected nowhere, which its
    // deletion below depends on.
    win_dc_select_palette(dc, win_stock_default_palette(), 0);
    win_release_dc(a, dc);
    win_msg msg;
    // Dispatches what is queued, so that the notices have reached the procedure before they are
    // counted.
    while (win_peek(&msg, 0, 0, 1))
        win_dispatch(&msg);
    ASSERT_EQ(g_seen.size(), 2u) << "both top-level windows";
    for (const win_msg &m : g_seen) {
        EXPECT_EQ(m.message, uint32_t(WIN_PALETTECHANGED));
        // Window a is told as well, though its own context caused the change; wparam names it, so
        // a window can recognise its own realisation.
        EXPECT_EQ(m.wparam, reinterpret_cast<uintptr_t>(a));
    }
    EXPECT_EQ(win_palette_delete(p), 1);
    win_activate(nullptr);
    win_destroy(a);
    win_destroy(b);
    win_unregister_class("test_palette");
}

}  // namespace
