// Window-system states and the masked attribute calls: refused calls by state, the
// errors of unsupported mask bits and bad values, quit, hooks and the single-document root.
#include "toolkit_fixture.h"

namespace {

TEST(WindowSystemStates, CallsInTheWrongState)
{
    win_use_manual_clock();
    ut_context *context = utcnc();
    ASSERT_EQ(ssuiapst(1, 0, 0), 0);
    EXPECT_EQ(uiwsst(context, nullptr), 9) << "no application yet";
    ASSERT_EQ(uiapst(context, nullptr), 0);
    EXPECT_EQ(uiwsru(context), 9) << "not started";
    EXPECT_EQ(uiwssh(context), 9);
    EXPECT_EQ(uiwsqu(context), 9) << "the loop is not running";
    ui_ws_attrs get{};
    get.mask = 0x1;
    EXPECT_EQ(uiwsg(context, &get), 9);

    ui_ws_attrs start{};
    start.mask = 0x100;
    EXPECT_EQ(uiwsst(context, &start), 3);
    start.mask = 0x80;
    start.flag80 = 2;
    EXPECT_EQ(uiwsst(context, &start), 8);
    start.mask = 0x10;
    start.single_document = 1;
    ASSERT_EQ(uiwsst(context, &start), 0);
    EXPECT_EQ(uiwsst(context, nullptr), 9) << "already started";
    ui_window *root = reinterpret_cast<ui_window *>(1);
    EXPECT_EQ(uiwsgr(context, &root), 0);
    EXPECT_EQ(root, nullptr) << "single-document mode shows no root";
    ASSERT_EQ(uiwssh(context), 0);
    ASSERT_EQ(uiapsh(context), 0);
    EXPECT_EQ(utcnd(context), 0);
}

TEST_F(Toolkit, MaskedAttributeErrors)
{
    struct { uint32_t mask; int set, get; } cases[] = {
        {0x8, 4, 5}, {0x40000, 4, 5}, {0x1, 0, 0}, {0x800, 4, 0}, {0x2000, 4, 0}, {0x100, 4, 0},
    };
    for (auto c : cases) {
        ui_ws_attrs set{};
        set.mask = c.mask;
        EXPECT_EQ(uiwss(context, &set), c.set) << std::hex << c.mask;
        ui_ws_attrs get{};
        get.mask = c.mask;
        EXPECT_EQ(uiwsg(context, &get), c.get) << std::hex << c.mask;
        uiwsf(context, &get);
    }
    ui_ws_attrs bad{};
    bad.mask = 0x80;
    bad.flag80 = 7;
    EXPECT_EQ(uiwss(context, &bad), 8);
    bad.flag80 = 1;
    EXPECT_EQ(uiwss(context, &bad), 0);
    EXPECT_EQ(uiwsgtm(context), 1);

    ui_ws_attrs name{};
    name.mask = 0x800 | 0x2000;
    ASSERT_EQ(uiwsg(context, &name), 0);
    EXPECT_STREQ(name.ws_name.text, "windows");
    EXPECT_EQ(name.ws_name.length, 7);
    EXPECT_EQ(name.ws_name.charset, 31);
    EXPECT_EQ(name.depth, 0);
    uiwsf(context, &name);
    EXPECT_EQ(uiwsu(0xFFFF), 0xFFFFu & ~0x440u);

    EXPECT_EQ(uiwss(context, nullptr), 17);
    EXPECT_EQ(uiwsg(context, nullptr), 17);
    ui_view_attrs view_attrs{};
    EXPECT_EQ(uivws(context, nullptr, &view_attrs), 17) << "no view";
    EXPECT_EQ(uivwg(context, nullptr, &view_attrs), 17);
}

int quit_twice(ut_context *context, ui_event *event, void *user)
{
    if (event->word[0] == 0x8001) {
        EXPECT_EQ(uiwssh(context), 9) << "refused from inside the loop";
        EXPECT_EQ(uiwsqu(context), 0);
        EXPECT_EQ(uiwsqu(context), 0) << "a second quit changes nothing";
        ++*static_cast<int *>(user);
    }
    return 0;
}

TEST_F(Toolkit, QuitEndsTheLoopAndTheLoopReportsItsRun)
{
    int quits = 0;
    ui_ws_attrs attrs{};
    attrs.mask = 0x1;
    attrs.callback = quit_twice;
    attrs.user_data = &quits;
    ASSERT_EQ(uiwss(context, &attrs), 0);
    ui_event event{};
    event.word[0] = 0x8001;
    ASSERT_EQ(uieqws(context, &event, sizeof event), 0);
    EXPECT_EQ(uiwsru(context), 0);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(uiwsga(context) & 0x8, 0u) << "the loop is no longer active";
    EXPECT_EQ(uiwsqu(context), 9);
}

int destroy_and_quit(ut_context *context, ui_event *event, void *user)
{
    if (event->word[0] == 0x8002)
        *static_cast<int *>(user) = uiwsdq(context);
    return 0;
}

TEST_F(Toolkit, DestroyAndQuitEndsTheLoop)
{
    EXPECT_EQ(uiwsdq(context), 1) << "quit needs a running loop";
    int status = -1;
    ui_ws_attrs attrs{};
    attrs.mask = 0x1;
    attrs.callback = destroy_and_quit;
    attrs.user_data = &status;
    ASSERT_EQ(uiwss(context, &attrs), 0);
    ui_event event{};
    event.word[0] = 0x8002;
    ASSERT_EQ(uieqws(context, &event, sizeof event), 0);
    EXPECT_EQ(uiwsru(context), 0);
    EXPECT_EQ(status, 0);
    ui_window *still = nullptr;
    EXPECT_EQ(uiwsgr(context, &still), 0);
    EXPECT_EQ(still, root) << "the root window stays";
}

int eat_timers(ut_context *, const void *message, void *user)
{
    auto *msg = static_cast<const win_msg *>(message);
    if (msg->message == WIN_TIMER) {
        ++*static_cast<int *>(user);
        return 1;
    }
    return 0;
}

intptr_t timer_proc(win_window *, uint32_t message, uintptr_t, intptr_t)
{
    if (message == WIN_TIMER)
        ADD_FAILURE() << "a consumed timer message reached its window";
    return 0;
}

TEST_F(Toolkit, AHookThatConsumesATimerKeepsItFromItsWindow)
{
    int eaten = 0;
    ui_hook_range range{WIN_TIMER, WIN_TIMER};
    void *hook = ui0mcbr(context, eat_timers, &eaten, &range);
    ASSERT_NE(hook, nullptr);
    win_register_class("test_timer", timer_proc);
    win_window *window = win_create("test_timer", "", 0, 0, 0, 1, 1, nullptr);
    win_set_timer(window, 1, 10);
    win_advance_clock(10);
    drain();
    EXPECT_EQ(eaten, 1);
    EXPECT_EQ(ui0mcbu(context, hook), 0);
    EXPECT_EQ(ui0mcbu(context, hook), 1);
    win_destroy(window);
}

}  // namespace
