// Window-system states and the masked attribute calls: refused calls by state, the
// errors of unsupported mask bits and bad values, quit, hooks and the single-document root.
#include "toolkit_fixture.h"
#include "win_session.h"

namespace {

// Takes the window system through start, run, quit and shut-down and checks which calls each state
// refuses. This first test builds its own context, because it needs the states before the start;
// the others use the started one of the Toolkit fixture. What must happen inside the loop is done
// by callbacks: a test queues an event or sets a timer, runs the loop, and the callback leaves its
// result in a variable reached through the user pointer. A callback that quits is also what lets
// uiwsru return.
TEST(WindowSystemStates, CallsInTheWrongState)
{
    win_use_manual_clock();
    ut_context *context = utcnc();
    ASSERT_EQ(ssuiapst(1, 0, 0), 0);
    // The order is ssuiapst, uiapst, then uiwsst; a window system started before its application
    // is refused.
    EXPECT_EQ(uiwsst(context, nullptr), 9) << "no application yet";
    ASSERT_EQ(uiapst(context, nullptr), 0);
    EXPECT_EQ(uiwsru(context), 9) << "not started";
    EXPECT_EQ(uiwssh(context), 9);
    EXPECT_EQ(uiwsqu(context), 9) << "the loop is not running";
    ui_ws_attrs get{};
    get.mask = 0x1;
    EXPECT_EQ(uiwsg(context, &get), 9);

    ui_ws_attrs start{};
    // A refused start leaves the window system unstarted, so the same record can be corrected and
    // used again. The third try succeeds although flag80 still holds 2, because mask 0x10 does not
    // select it.
    start.mask = 0x100;
    EXPECT_EQ(uiwsst(context, &start), 3);
    start.mask = 0x80;
    start.flag80 = 2;
    EXPECT_EQ(uiwsst(context, &start), 8);
    start.mask = 0x10;
    start.single_document = 1;
    ASSERT_EQ(uiwsst(context, &start), 0);
    EXPECT_EQ(uiwsst(context, nullptr), 9) << "already started";
    // The address 1 is a marker that is not followed: it proves that uiwsgr writes null itself and
    // does not merely leave the variable alone.
    ui_window *root = reinterpret_cast<ui_window *>(1);
    EXPECT_EQ(uiwsgr(context, &root), 0);
    EXPECT_EQ(root, nullptr) << "single-document mode shows no root";
    // Taken down in the reverse order of the start: window system, application, context.
    ASSERT_EQ(uiwssh(context), 0);
    ASSERT_EQ(uiapsh(context), 0);
    EXPECT_EQ(utcnd(context), 0);
}

TEST_F(Toolkit, MaskedAttributeErrors)
{
    // The first two masks are refused both ways, with 4 by set and 5 by get. The last three can be
    // read but not set, so they give 4 and 0.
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
        // The record is released after a refused get as well as after a successful one.
        uiwsf(context, &get);
    }
    ui_ws_attrs bad{};
    bad.mask = 0x80;
    // The bit is supported but the value is not, hence 8 and not the 4 of an unsupported bit.
    bad.flag80 = 7;
    EXPECT_EQ(uiwss(context, &bad), 8);
    bad.flag80 = 1;
    EXPECT_EQ(uiwss(context, &bad), 0);
    EXPECT_EQ(uiwsgtm(context), 1);

    ui_ws_attrs name{};
    name.mask = 0x800 | 0x2000;
    ASSERT_EQ(uiwsg(context, &name), 0);
    EXPECT_STREQ(name.ws_name.text, "windows");
    // The length leaves out the terminator, though the text has one: "windows" counts 7.
    EXPECT_EQ(name.ws_name.length, 7);
    EXPECT_EQ(name.ws_name.charset, 31);
    EXPECT_EQ(name.depth, 0);
    uiwsf(context, &name);
    // uiwsu takes out 0x400 and 0x40, so 0xFFFF comes back as 0xFBBF.
    EXPECT_EQ(uiwsu(0xFFFF), 0xFFFFu & ~0x440u);

    EXPECT_EQ(uiwss(context, nullptr), 17);
    EXPECT_EQ(uiwsg(context, nullptr), 17);
    ui_view_attrs view_attrs{};
    EXPECT_EQ(uivws(context, nullptr, &view_attrs), 17) << "no view";
    EXPECT_EQ(uivwg(context, nullptr, &view_attrs), 17);
}

int quit_twice(ut_context *context, ui_event *event, void *user)
{
    // Other events pass through untouched. The counter goes up once for each 0x8001 event, not for
    // each quit call, so the tests expect 1 after two quits.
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
    // The event is queued before the loop starts, since uiwsru does not return until the callback
    // it triggers has quit.
    ASSERT_EQ(uieqws(context, &event, sizeof event), 0);
    EXPECT_EQ(uiwsru(context), 0);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(uiwsga(context) & 0x8, 0u) << "the loop is no longer active";
    // With the loop over, a quit is refused again, as it was before the first run.
    EXPECT_EQ(uiwsqu(context), 9);
}

int end_on_close(ut_context *context, ui_event *event, void *user)
{
    // For a close event word[1] carries the window, which is how the callback knows the modal run
    // to end without being told the dialog.
    if (event->word[0] == UIEV_WIN_CLOSED) {
        ++*static_cast<int *>(user);
        uiwnzEndModal(context, reinterpret_cast<ui_window *>(event->word[1]));
        return 1;
    }
    return 0;
}

TEST_F(Toolkit, AModalRunAfterAQuitLoopStillTakesItsInput)
{
    // The first half runs a loop to its quit, so that any quit state left behind would end or
    // starve the modal run that follows.
    int quits = 0;
    ui_ws_attrs attrs{};
    attrs.mask = 0x1;
    attrs.callback = quit_twice;
    attrs.user_data = &quits;
    ASSERT_EQ(uiwss(context, &attrs), 0);
    ui_event event{};
    event.word[0] = 0x8001;
    ASSERT_EQ(uieqws(context, &event, sizeof event), 0);
    ASSERT_EQ(uiwsru(context), 0);
    ASSERT_EQ(quits, 1);

    ui_window *dialog = uiwnzCreateDialog(context, "Question", 120, 60);
    ASSERT_NE(dialog, nullptr);
    int closes = 0;
    uiwnzSetCallback(dialog, end_on_close, &closes);
    // The close is posted, not sent, so it waits in the queue until uiwnru takes it. It has to be
    // there beforehand, as nothing else in the test ends the run.
    ASSERT_EQ(win_post(uiwnzSystemWindow(dialog), WIN_CLOSE, 0, 0), 0);
    EXPECT_EQ(uiwnru(context, dialog), 0) << "the close reached the run and ended it";
    EXPECT_EQ(closes, 1);
    uiwnzCloseWindow(context, dialog);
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
    // -1 is neither result seen from uiwsdq here, so a final 0 proves that the callback ran and
    // that the call succeeded inside the loop.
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
    // Returning 1 consumes the message and 0 lets it go on to its window.
    if (msg->message == WIN_TIMER) {
        ++*static_cast<int *>(user);
        return 1;
    }
    return 0;
}

intptr_t timer_proc(win_window *, uint32_t message, uintptr_t, intptr_t)
{
    // The window also gets messages other than the timer's, so just WIN_TIMER counts as a failure.
    if (message == WIN_TIMER)
        ADD_FAILURE() << "a consumed timer message reached its window";
    return 0;
}

TEST_F(Toolkit, AHookThatConsumesATimerKeepsItFromItsWindow)
{
    int eaten = 0;
    // Both ends of the range are WIN_TIMER, so the hook is asked about that one message.
    ui_hook_range range{WIN_TIMER, WIN_TIMER};
    void *hook = ui0mcbr(context, eat_timers, &eaten, &range);
    ASSERT_NE(hook, nullptr);
    win_register_class("test_timer", timer_proc);
    win_window *window = win_create("test_timer", "", 0, 0, 0, 1, 1, nullptr);
    win_set_timer(window, 1, 10);
    // The clock advances by exactly one interval, 10, so the timer falls due once and eaten must
    // be 1.
    win_advance_clock(10);
    drain();
    EXPECT_EQ(eaten, 1);
    EXPECT_EQ(ui0mcbu(context, hook), 0);
    // Removing a hook that is already gone is reported with 1.
    EXPECT_EQ(ui0mcbu(context, hook), 1);
    win_destroy(window);
}

// The system asks whether the session may end; the application hears "quit requested".
struct session_probe {
    win_window *root;
    int answer_by;   // 0 goes on, 1 quits, 2 ends the session itself at shut-down
    intptr_t answer;
    int heard;
};

int hear_quit(ut_context *context, ui_event *event, void *user)
{
    auto *probe = static_cast<session_probe *>(user);
    if (event->word[0] != UIEV_WS_QUIT)
        return 0;
    ++probe->heard;
    if (probe->answer_by == 1)
        uiwsqu(context);
    else if (probe->answer_by == 2)
        ssuiapds(context);
    return 0;
}

// Asks from inside the run loop, as the system would.
int ask_end_session(ut_context *, ui_event *, void *user)
{
    auto *probe = static_cast<session_probe *>(user);
    // win_send returns once the question is answered, so hear_quit has already run and its choice
    // is in the result: quitting gives 1, going on gives 0.
    probe->answer = win_send(probe->root, WIN_QUERYENDSESSION, 0, 0);
    return 0;
}

TEST_F(Toolkit, TheSessionEndsWhenTheApplicationQuitsOrEndsItItself)
{
    const struct {
        const char *what;
        int answer_by;
        intptr_t answer;
        int exits;   // session ends asked of the system at the window system's shut-down
    } cases[] = {
        {"the application goes on", 0, 0, 0},
        {"the application quits", 1, 1, 0},
        {"the application ends the session itself: a log-off at shut-down", 2, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        win_exit_windows_reset();
        // The answer starts at -1, which no row expects, so a question that was not asked cannot
        // pass as a refusal.
        session_probe probe{static_cast<win_window *>(ui0mgwh(context, root)), c.answer_by, -1, 0};
        ui_ws_attrs attrs{};
        attrs.mask = 0x1;
        attrs.callback = hear_quit;
        attrs.user_data = &probe;
        ASSERT_EQ(uiwss(context, &attrs), 0);
        // The timer, set with 0, makes ask_end_session run from within the drain, where uiwsqu has
        // a running loop to end.
        ui_timer_attrs asking{0x1, ask_end_session, &probe};
        ui_timer *timer = uitmc(context, &asking);
        ASSERT_NE(timer, nullptr);
        ASSERT_EQ(uitmsc(context, timer, 0), 0);
        drain();
        EXPECT_EQ(probe.answer, c.answer);
        EXPECT_EQ(probe.heard, 1);
        if (c.answer_by == 1) {
            // Once the application is quitting it is not asked again, so heard stays at 1.
            EXPECT_EQ(win_send(probe.root, WIN_QUERYENDSESSION, 0, 0), 1) << "quitting already: yes at once";
            EXPECT_EQ(probe.heard, 1);
        }
        EXPECT_EQ(uitmd(context, timer), 0);
        // The count is read after the shut-down because that is when the session end is requested;
        // checked earlier, the third row would still show 0.
        ASSERT_EQ(uiwssh(context), 0);
        uint32_t flags = 0xFF;
        EXPECT_EQ(win_exit_windows_count(&flags, nullptr), c.exits);
        if (c.exits) {
            EXPECT_EQ(flags, uint32_t(WIN_EWX_LOGOFF)) << "this system is of the NT family: a log-off";
        }
        ssuiapas(context);
        // The window system is started anew for the next row, and root is fetched again because
        // the old root window went with the shut-down.
        ASSERT_EQ(uiwsst(context, nullptr), 0);
        ASSERT_EQ(uiwsgr(context, &root), 0);
    }
    win_exit_windows_reset();
}

}  // namespace
