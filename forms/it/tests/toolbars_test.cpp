// Toolbars of the runtime's class in a window's toolbar area: the content shown and hidden as
// it is bound, the stack that keeps a caller's toolbar while a called form runs, suspended
// layout, and the alerts' answers (button 3 and others 9003; a message file's alert).
#include <gtest/gtest.h>

#include "forms/test_host.h"
#include "icvbaf.h"
#include "it.h"
#include "kolvane.h"
#include "win.h"

namespace {

struct Toolbars : ::testing::Test {
    forms_contexts f;
    hicgc c = nullptr;
    ut_context *tk = nullptr;
    ui_window *window = nullptr;
    ui_view *bar = nullptr;
    int resolves = 0;
    ittb_callback_pair pair{};

    void SetUp() override
    {
        ASSERT_TRUE(f.ready());
        c = f.common;
        ASSERT_EQ(icvbaf_start_ui(c, 0x36F, 0, nullptr, "Toolbars", nullptr, nullptr, 1), 0);
        tk = c->application;
        ASSERT_NE(c->toolbar_class, nullptr);  // the start registers the class
        ui_window_attrs a{};
        a.mask = 0x1 | 0x20 | 0x200;
        a.kind = 2;
        a.width = 400, a.height = 200;
        a.title = ui_string{const_cast<char *>("Orders"), -1, 0};
        ittb_window_toolbar_request(
            c, &a, &pair,
            [](void *data, void *content) {
                ++*static_cast<int *>(data);
                return static_cast<ui_view *>(content);
            },
            nullptr, &resolves, 0x20);
        window = uiwnc(tk, &a);
        ASSERT_NE(window, nullptr);
        bar = uiwnght(tk, window);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(uiwngvt(tk, window), nullptr);  // only the horizontal one was asked for
        uiwnsh(tk, window);
    }
    void TearDown() override
    {
        if (window) uiwnzCloseWindow(tk, window);
        icvbaf_shutdown_ui(c);
    }
    ui_view *canvas(int16_t height)
    {
        ui_view_attrs a{};
        a.mask = 0x10 | 0x80000000u;
        a.width = 100, a.height = height;
        a.mask2 = 0x1;
        a.mapped = 0;
        return uivwc(tk, uidnvc(), bar, &a, nullptr);
    }
    bool mapped(ui_view *view)
    {
        ui_view_attrs a{};
        a.mask = 0x80000000u;
        a.mask2 = 0x1;
        uivwg(tk, view, &a);
        return a.mapped != 0;
    }
    int16_t height(ui_view *view)
    {
        ui_view_attrs a{};
        a.mask = 0x10;
        uivwg(tk, view, &a);
        return a.height;
    }
    int16_t width(ui_view *view)
    {
        ui_view_attrs a{};
        a.mask = 0x10;
        uivwg(tk, view, &a);
        return a.width;
    }
};

TEST_F(Toolbars, TheSameContentTwiceLaysOutOnceAndNoneHidesTheOldAtTheLayout)
{
    ui_view *a = canvas(30);
    EXPECT_EQ(itcn_bind_view_item(bar, a, 30), 1);
    EXPECT_EQ(itcn_view_item(bar), a);
    EXPECT_TRUE(mapped(a));
    EXPECT_EQ(height(bar), 30);
    EXPECT_EQ(width(a), width(bar));  // stretched across the toolbar
    const int after_first = resolves;
    itcn_bind_view_item(bar, a, 30);
    EXPECT_EQ(resolves, after_first);  // nothing laid out again

    itcn_bind_view_item(bar, nullptr, 0);
    EXPECT_EQ(itcn_view_item(bar), nullptr);
    EXPECT_FALSE(mapped(a));
    EXPECT_FALSE(mapped(bar));  // no content and no size: the toolbar goes
}

TEST_F(Toolbars, ACalledFormWithoutAToolbarShowsTheCallersAndTheCallersComesBack)
{
    ui_view *caller = canvas(30), *called = canvas(44);
    itcn_bind_view_item(bar, caller, 30);
    ittb_push_toolbars(c, window);
    EXPECT_EQ(itcn_view_item(bar), nullptr);  // the called form has none of its own
    EXPECT_TRUE(mapped(caller));
    EXPECT_EQ(height(bar), 30);

    itcn_bind_view_item(bar, called, 44);
    EXPECT_TRUE(mapped(called));
    EXPECT_EQ(height(bar), 44);

    ittb_pop_toolbars(c, window);
    EXPECT_EQ(itcn_view_item(bar), caller);
    EXPECT_TRUE(mapped(caller));
    EXPECT_FALSE(mapped(called));
    EXPECT_EQ(height(bar), 30);
}

TEST_F(Toolbars, WhileTheLayoutIsSuspendedChangesWaitForTheResume)
{
    ui_view *a = canvas(30);
    ittb_set_toolbar_mode(c, window, 1);
    itcn_bind_view_item(bar, a, 30);
    EXPECT_EQ(itcn_view_item(bar), a);  // stored
    EXPECT_FALSE(mapped(a));            // not shown
    ittb_set_toolbar_mode(c, window, 0);
    EXPECT_TRUE(mapped(a));
    EXPECT_EQ(height(bar), 30);

    ittb_set_toolbar_mode(c, window, 2);  // hidden: a new content is not shown
    ui_view *b = canvas(20);
    itcn_bind_view_item(bar, b, 20);
    EXPECT_FALSE(mapped(b));
    ittb_set_toolbar_mode(c, window, 0);
    EXPECT_TRUE(mapped(b));
    EXPECT_FALSE(mapped(a));
}

TEST_F(Toolbars, AnAlertsThirdButtonAndAnyOtherAnswerAre9003)
{
    struct row {
        int32_t pressed, answer;
    };
    for (const row &r : {row{1, 9001}, row{2, 9002}, row{4, 9003}}) {
        ui_alert_attrs a{};
        a.mask = UIALA_BUTTONS | UIALA_MESSAGE;
        a.buttons = 1 | 2 | 4;
        a.message = ui_string{const_cast<char *>("Save the changes?"), -1, 0};
        ui_alert *alert = uialc(tk, &a);
        ASSERT_NE(alert, nullptr);
        win_script_dialog_answer(r.pressed);
        EXPECT_EQ(ittb_wait_answer(c, alert), r.answer);
        uiald(tk, alert);
    }
    EXPECT_EQ(ittb_wait_answer(c, nullptr), 1);
}

TEST_F(Toolbars, AnAlertFromAMessageFileGivesTheButtonPressed)
{
    struct row {
        int32_t pressed, button;
    };
    for (const row &r : {row{1, 1}, row{2, 2}, row{4, 3}}) {
        win_script_dialog_answer(r.pressed);
        int32_t answer = -1;
        EXPECT_EQ(ittb_run_alert_record(c, c->message_file, 2, 306, 104, 101, 100, 1, &answer, 0), 0);
        EXPECT_EQ(answer, r.button);
    }
    // Unanswered, the alert takes its default button as the Return key does.
    int32_t answer = -1;
    ittb_run_alert_record(c, c->message_file, 2, 306, 104, 101, 0, 2, &answer, 0);
    EXPECT_EQ(answer, 2);
}

}  // namespace
