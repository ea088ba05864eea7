// The status window and its pump: no window when the run wants none, the cancel flag ending
// the run with 99, the animation's pace under the manual clock, the status texts, and the
// buttons as the pump reads them (a press that leaves Cancel cancels nothing; with Interrupt,
// Tab moves the default to Cancel).
#include "preview_fixture.h"

#include <string>

#include "kolvane_controls.h"
#include "runtime_preview.h"

namespace {

enum : uint32_t { VK_TAB = 0x09, VK_RETURN = 0x0D };

win_window *native(ut_context *tk, ui_view *view) { return static_cast<win_window *>(ui0mgvh(tk, view)); }

class StatusWindow : public RunWindows {};

TEST_F(StatusWindow, WithoutWantingAWindowThePumpAnswersZeroAndNothingOpens)
{
    rc->status_window_wanted = 0;
    stw_open(rc, 1);
    EXPECT_EQ(rc->status_window, nullptr);
    ASSERT_NE(rc->cancel_check, nullptr);
    rc->interrupt_flag = 2;
    EXPECT_EQ(rc->cancel_check(rc), 0);
    stw_close(rc);
    EXPECT_EQ(rc->cancel_check, nullptr);
    EXPECT_EQ(rc->interrupt_flag, 0);
}

TEST_F(StatusWindow, TheCancelFlagMakesThePumpAnswer99AndClosingRestoresTheRunsHooks)
{
    rc->status_window_wanted = 1;
    stw_open(rc, 0);
    ASSERT_NE(rc->status_window, nullptr);
    EXPECT_EQ(rc->cancel_check, stw_pump);
    EXPECT_EQ(rc->cancel_check(rc), 0);
    rc->interrupt_flag = 2;
    EXPECT_EQ(rc->cancel_check(rc), 99);
    ASSERT_NE(rc->status_close, nullptr);
    rc->status_close(rc);
    EXPECT_EQ(rc->status_window, nullptr);
    EXPECT_EQ(rc->cancel_check, nullptr);
    EXPECT_EQ(rc->progress, nullptr);
    EXPECT_EQ(rc->interrupt_flag, 0);
}

TEST_F(StatusWindow, TheAnimationMovesAtMostOnceEvery250Milliseconds)
{
    rc->status_window_wanted = 1;
    stw_open(rc, 0);
    auto *s = static_cast<stw_record *>(rc->status_window);
    ASSERT_NE(s, nullptr);
    win_advance_clock(1000);
    stw_pump(rc);
    const int32_t first = s->frame;
    struct Step {
        uint32_t advance;
        int32_t moves;
    } steps[] = {{0, 0}, {100, 0}, {149, 0}, {1, 1}, {249, 0}, {1, 1}, {1000, 1}};
    int32_t expected = first;
    for (const Step &step : steps) {
        win_advance_clock(step.advance);
        for (int i = 0; i < 5; ++i)
            stw_pump(rc);
        expected = (expected + step.moves) % 4;
        EXPECT_EQ(s->frame, expected) << "after " << step.advance << " ms";
    }
    stw_close(rc);
}

TEST_F(StatusWindow, StatusTextsFollowTheRunsSteps)
{
    struct Case {
        int32_t status, message;
    } cases[] = {{-1, 14000}, {-2, 14001}, {-3, 14002}, {-4, 14003}, {-5, 14005}};
    char text[64];
    for (const Case &c : cases) {
        stw_status_text(rc, c.status, text, sizeof text);
        EXPECT_EQ(std::string(text), msg_text(rc, c.message)) << c.status;
    }
    std::string page = msg_text(rc, 14004);
    page.replace(page.find("$0"), 2, "12");
    stw_status_text(rc, 12, text, sizeof text);
    EXPECT_EQ(std::string(text), page);
    stw_status_text(rc, 2147483647, text, sizeof text);
    EXPECT_LE(std::string(text).size(), 31u);
    // With the window open the run's progress is the window's status line.
    rc->status_window_wanted = 1;
    stw_open(rc, 0);
    ASSERT_NE(rc->progress, nullptr);
    rc->progress(rc, -3, 0);
    auto *s = static_cast<stw_record *>(rc->status_window);
    ui_label_attrs label{};
    label.mask = UILBA_LABEL;
    ASSERT_EQ(uilbg(tk, s->status, &label), 0);
    EXPECT_EQ(std::string(label.label.text, size_t(label.label.length)), msg_text(rc, 14002));
    uilbf(tk, &label);
    stw_close(rc);
}

TEST_F(StatusWindow, CancelCountsOnlyWhenPressedAndReleasedOnIt)
{
    rc->status_window_wanted = 1;
    stw_open(rc, 1);
    auto *s = static_cast<stw_record *>(rc->status_window);
    ASSERT_NE(s, nullptr);
    win_window *cancel = native(tk, s->cancel), *interrupt = native(tk, s->interrupt);
    ASSERT_NE(cancel, nullptr);
    ASSERT_NE(interrupt, nullptr);
    // Pressed on Cancel, moved off and released over Interrupt: the button holds the pointer,
    // so the release comes to it, outside it; nothing.
    win_mouse_input(cancel, WIN_LBUTTONDOWN, 5, 5);
    win_advance_clock(1);
    EXPECT_EQ(stw_pump(rc), 0);
    win_mouse_input(cancel, WIN_MOUSEMOVE, 150, 5);
    win_mouse_input(cancel, WIN_LBUTTONUP, 150, 5);
    win_advance_clock(1);
    EXPECT_EQ(stw_pump(rc), 0);
    EXPECT_EQ(rc->interrupt_flag, 0);
    EXPECT_EQ(win_get_capture(), nullptr);
    // Pressed and released on Interrupt: an interrupt.
    win_mouse_input(interrupt, WIN_LBUTTONDOWN, 5, 5);
    win_advance_clock(1);
    EXPECT_EQ(stw_pump(rc), 0);
    win_mouse_input(interrupt, WIN_LBUTTONUP, 5, 5);
    win_advance_clock(1);
    EXPECT_EQ(stw_pump(rc), 0);
    EXPECT_EQ(rc->interrupt_flag, 1);
    // Pressed and released on Cancel: the run ends.
    win_mouse_input(cancel, WIN_LBUTTONDOWN, 5, 5);
    win_advance_clock(1);
    EXPECT_EQ(stw_pump(rc), 0);
    win_mouse_input(cancel, WIN_LBUTTONUP, 5, 5);
    win_advance_clock(1);
    EXPECT_EQ(stw_pump(rc), 99);
    EXPECT_EQ(rc->interrupt_flag, 2);
    stw_close(rc);
}

TEST_F(StatusWindow, EnterPressesTheDefaultButtonWhichTabMoves)
{
    struct Case {
        int32_t with_interrupt;
        int32_t tabs;
        int32_t flag;
    } cases[] = {{1, 0, 1}, {1, 1, 2}, {1, 2, 1}, {0, 0, 2}, {0, 1, 2}};
    for (const Case &c : cases) {
        rc->status_window_wanted = 1;
        stw_open(rc, c.with_interrupt);
        auto *s = static_cast<stw_record *>(rc->status_window);
        ASSERT_NE(s, nullptr);
        win_set_focus(native(tk, s->cancel));
        for (int32_t i = 0; i < c.tabs; ++i)
            win_key_input(WIN_KEYDOWN, VK_TAB, 0);
        win_key_input(WIN_KEYDOWN, VK_RETURN, 0);
        win_advance_clock(1);
        stw_pump(rc);
        EXPECT_EQ(rc->interrupt_flag, c.flag) << c.with_interrupt << " " << c.tabs;
        stw_close(rc);
    }
}

}  // namespace
