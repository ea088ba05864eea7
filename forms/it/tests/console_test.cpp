// The console status line of the main window: requests, commits and what they draw, the
// priority of busy, message and hint, the indicator fields, and the level stack of called
// forms; the drawing is read back from the window's headless raster.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "forms/test_host.h"
#include "icvbaf.h"
#include "it.h"
#include "kolvane.h"
#include "win.h"
#include "win_dc.h"

namespace {

// The tests start the runtime interface, push one console level with three fields, and then drive
// the status line through requests that show nothing until a commit or a repaint takes them up.
// Results are read back from the current level's record: its shown texts, its flag bits and the 80
// bytes of its displayed line. One test goes on to count pixels in the window's raster, and
// another pushes a second level to see how levels share one console. The fields begin at columns
// 0, 10 and 20, so blank gaps lie between them and a text that ran over its field would be seen
// there.
const itcn_field kFields[] = {{0, 5, 0}, {10, 5, 0}, {20, 3, 0}};

struct Console : ::testing::Test {
    forms_contexts f;
    hicgc c = nullptr;
    void SetUp() override
    {
        ASSERT_TRUE(f.ready());
        c = f.common;
        ASSERT_EQ(icvbaf_start_ui(c, 0x36F, 0, nullptr, "Console", nullptr, nullptr, 1), 0);
        ASSERT_EQ(iwvc_push_console_level(c, nullptr, 3, kFields), 0);
        ASSERT_NE(level(), nullptr);
        ASSERT_NE(level()->console->status_view, nullptr);
    }
    // A test may end with one level, two or none, so levels are popped until no current one is
    // left, and the interface goes down after them.
    void TearDown() override
    {
        while (level()) itcn_pop_console(c);
        icvbaf_shutdown_ui(c);
    }
    // Null once the current level has been popped, so the text helpers below may be called only
    // while a level is current.
    itcnpch *level() { return static_cast<itcnpch *>(c->console_record); }
    std::string shown_message() { return std::string(level()->shown_message, size_t(level()->shown_message_length)); }
    std::string shown_hint() { return std::string(level()->shown_hint, size_t(level()->shown_hint_length)); }
    // The line is taken at its full width of 80 bytes, blanks included, so a position in the
    // string is a column on the line.
    std::string line() { return std::string(level()->displayed, 80); }
    // Pixels of the status view's first line that are not the fill colour.
    int32_t ink_on_line_1()
    {
        // The view's place in the raster is the difference of two screen positions, the view's
        // corner and the corner of the window's top view. With the view at (120, 460) and the top
        // view at (100, 100), its pixels start at (20, 360).
        itcnh *h = level()->console;
        ui_window *window = uivwgw(c->application, h->status_view);
        auto *system = static_cast<win_window *>(ui0mgwh(c->application, window));
        const win_dc *raster = win_window_raster(system);
        ui_point origin{0, 0}, screen{}, corner{};
        uivwtd(c->application, h->status_view, &origin, &screen);
        uivwtd(c->application, uiwnzTopView(window), &origin, &corner);
        const int x0 = screen.x - corner.x, y0 = screen.y - corner.y;
        // The fill colour is sampled instead of being written into the test. The sample lies three
        // pixels in from the corner, so it must stay clear of text, or the count would turn round.
        const uint32_t grey = win_dc_get_pixel(raster, x0 + 3, y0 + 3);
        int32_t ink = 0;
        // The margins keep the view's edge out of the count: three pixels at the top and left, one
        // row above the line's bottom. The scan covers 197 columns, from 3 to 199.
        for (int y = y0 + 3; y < y0 + h->line1_bottom - 1; ++y)
            for (int x = x0 + 3; x < x0 + 200; ++x) ink += win_dc_get_pixel(raster, x, y) != grey;
        return ink;
    }
};

TEST_F(Console, ALongMessageKeepsItsFirst255BytesOnACharacterBoundary)
{
    std::string text(300, 'a');
    itcn_set_message_text(c, text.data(), text.size(), 0);
    itcn_commit_console(c);
    EXPECT_EQ(shown_message(), std::string(255, 'a'));
    // In UTF-8 a two-byte character across byte 255 is left out whole.
    if (!ls_is_single_byte(&c->language, c->language_area)) {
        // The 254 letters fill bytes 0 to 253 and the two-byte character takes 254 and 255. A
        // plain cut at 255 bytes would keep its first half, so the text has to end at 254.
        text = std::string(254, 'b') + "\xC3\xA9" + std::string(40, 'c');
        itcn_set_message_text(c, text.data(), text.size(), 0);
        itcn_commit_console(c);
        EXPECT_EQ(shown_message(), std::string(254, 'b'));
    }
}

TEST_F(Console, BusyOutranksMessageAndMessageOutranksHint)
{
    itcn_set_hint(c, "hint", 4);
    itcn_commit_console(c);
    EXPECT_EQ(level()->itcn_flg & 0x7u, 0x4u);
    itcn_set_message_text(c, "message", 7, 0);
    itcn_commit_console(c);
    // The hint's bit 0x4 stays set beside the message's 0x2, which is how the hint can come back
    // later without being set again.
    EXPECT_EQ(level()->itcn_flg & 0x7u, 0x6u);
    EXPECT_EQ(shown_message(), "message");
    // Busy shown: a new message waits until busy is no longer requested.
    itcn_show_busy(c, 0);
    itcn_commit_console(c);
    itcn_set_message_text(c, "later", 5, 0);
    itcn_commit_console(c);
    EXPECT_EQ(shown_message(), "message");
    char text[16];
    // The requested text is kept apart from the shown one: "later" is already the request while
    // the line still shows "message". The call returns the number of bytes written, which serves
    // as the string's length.
    EXPECT_EQ(std::string(text, itcn_message_text(c, text, sizeof text)), "later");
    itcn_clear_busy(c);
    itcn_commit_console(c);
    EXPECT_EQ(shown_message(), "later");
    // Clearing the message shows the hint again: message calls leave the hint alone.
    itcn_clear_message(c);
    itcn_commit_console(c);
    EXPECT_EQ(level()->itcn_flg & 0x7u, 0x4u);
    EXPECT_EQ(shown_hint(), "hint");
    const char *hint = nullptr;
    int32_t length = 0;
    ASSERT_EQ(itcn_hint_text(c, &hint, &length), 0);
    EXPECT_EQ(std::string(hint, size_t(length)), "hint");
    itcn_clear_hint(c);
    // No commit stands between the clear and this call, so the answer 1 for "no hint" comes from
    // the request and not from what is drawn.
    EXPECT_EQ(itcn_hint_text(c, &hint, &length), 1);
}

TEST_F(Console, SettingAndClearingBeforeACommitLeavesNothingToDraw)
{
    itcn_set_message_text(c, "gone", 4, 1);
    EXPECT_EQ(itcn_message_requested(c), 1);
    // The answer is the flag bit itself, not 1, so callers should test it against zero.
    EXPECT_EQ(itcn_message_needs_ack(c), 0x200);
    itcn_clear_message(c);
    EXPECT_EQ(itcn_message_requested(c), 0);
    EXPECT_EQ(itcn_message_needs_ack(c), 0);
    // No commit has run in this test, so the clear alone must have taken back the bits that the
    // set raised.
    EXPECT_EQ(level()->itcn_flg & 0xF0u, 0u);
}

TEST_F(Console, AFieldKeepsItsTailWhileARecordFieldBlanksIt)
{
    itcn_set_field_text(c, 0, "abcde", 5);
    itcn_set_field_text(c, 1, "fghij", 5);
    itcn_commit_console(c);
    itcn_set_field_text(c, 0, "XY", 2);
    itcn_set_record_field(c, 1, "XY", 2);
    itcn_commit_console(c);
    // Field 0 keeps "cde" behind the new "XY", field 1 loses "hij" to blanks, and columns 5 to 9
    // belong to neither field.
    EXPECT_EQ(line().substr(0, 15), "XYcde     XY   ");
    EXPECT_EQ(itcn_field_width(c, 2), 3);
    itcn_set_record_field(c, 2, "toolong", 7);  // cut to the field
    itcn_clear_field(c, 0);
    itcn_commit_console(c);
    // Ten blanks are the cleared field 0 and its gap; "XY" with three blanks fills columns 10 to
    // 14, and "too" fills the three columns from 20.
    EXPECT_EQ(line().substr(0, 25), "          XY        too  ");
}

TEST_F(Console, TheMessageLineIsDrawnInTheStatusView)
{
    ASSERT_EQ(itcn_repaint_console(c), 0);
    EXPECT_EQ(ink_on_line_1(), 0);
    itcn_set_message_text(c, "Record saved", 12, 0);
    // No commit is called in this test: the repaint has to take up the pending message itself.
    ASSERT_EQ(itcn_repaint_console(c), 0);
    // The bound is loose on purpose of fonts: any readable text of twelve characters passes it,
    // while a few stray pixels do not.
    EXPECT_GT(ink_on_line_1(), 20);
    itcn_clear_message(c);
    ASSERT_EQ(itcn_repaint_console(c), 0);
    EXPECT_EQ(ink_on_line_1(), 0);
    EXPECT_GT(itcn_console_height(c), 0);
    EXPECT_EQ(itcn_console_height(c), level()->console->total_height);
}

TEST_F(Console, ACalledFormsLevelSharesTheConsoleAndTheLastLevelTakesItAway)
{
    itcnpch *caller = level();
    itcnh *h = caller->console;
    ASSERT_EQ(iwvc_push_console_level(c, nullptr, 3, kFields), 0);
    EXPECT_NE(level(), caller);
    EXPECT_EQ(level()->console, h);
    EXPECT_EQ(h->itcn_nlc, 2);
    // Popping the called form's level does not make the caller's current again. That takes the
    // itcn_set_console call below, and until then level() is null.
    EXPECT_EQ(itcn_pop_console(c), 0);
    EXPECT_EQ(level(), nullptr);
    EXPECT_EQ(itcn_pop_console(c), 0);  // no current level
    itcn_set_console(c, caller);
    EXPECT_EQ(h->current, caller);
    // The count has fallen from 2 to 1, so the console outlives the called form's level and the
    // caller's record still points at it.
    EXPECT_EQ(h->itcn_nlc, 1);
    // The window's console goes with its last level: a new level makes a new one.
    ASSERT_EQ(itcn_pop_console(c), 0);
    EXPECT_EQ(c->shared_console, nullptr);
    ASSERT_EQ(iwvc_push_console_level(c, nullptr, 3, kFields), 0);
    EXPECT_EQ(level()->console->itcn_nlc, 1);
}

}  // namespace
