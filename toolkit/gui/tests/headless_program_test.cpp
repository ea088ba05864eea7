// A whole headless program: start the toolkit, open a view tree in the root window, run
// the loop over a scripted sequence of keys and clicks, and quit and shut down cleanly
// (the sanitizers check that nothing leaks).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kolvane.h"
#include "ut_context.h"
#include "win.h"

namespace {

// Drives a toolkit session from start to shutdown and compares what its callbacks recorded with an
// exact script. One program object is shared by the two views and the root callback through their
// user data, so typed text and log entries gather in one place. Key, click and focus events go to
// the view callbacks, and a key the field leaves unclaimed turns up in ws_events. The button's
// callback ends the loop, after which the test checks the record and tears down.
struct program {
    std::vector<std::string> log;
    ui_view *name_field = nullptr;
    ui_view *ok_button = nullptr;
    std::string typed;
};

int field_events(ut_context *context, ui_event *event, void *user)
{
    auto *p = static_cast<program *>(user);
    switch (event->word[0]) {
    case UIEV_KEY:
        // Setting word[7] claims the key. 'a' is in range, so it is appended and claimed; '7' is
        // not, so word[7] stays untouched and the key reaches ws_events.
        if (event->word[4] >= 'a' && event->word[4] <= 'z') {
            p->typed += char(event->word[4]);
            event->word[7] = 1;
        }
        break;
    case UIEV_BUTTON_DOWN:
        p->log.push_back("field pressed");
        break;
    case UIEV_FOCUS_PATH_IN:
        p->log.push_back("field focus");
        break;
    default:
        break;
    }
    (void)context;
    return 0;
}

int button_events(ut_context *context, ui_event *event, void *user)
{
    auto *p = static_cast<program *>(user);
    if (event->word[0] == UIEV_FOCUS_PATH_IN)
        p->log.push_back("button focus");
    if (event->word[0] == UIEV_BUTTON_DOWN) {
        p->log.push_back("button pressed: quit");
        // Called while uiwsru is still running; without it the scripted loop would have no request
        // to stop.
        uiwsqu(context);
    }
    return 0;
}

int ws_events(ut_context *, ui_event *event, void *user)
{
    auto *p = static_cast<program *>(user);
    if (event->word[0] == UIEV_RUN_START)
        p->log.push_back("run start");
    if (event->word[0] == UIEV_RUN_END)
        p->log.push_back("run end");
    if (event->word[0] == UIEV_WS_KEY)
        p->log.push_back("unclaimed key " + std::to_string(event->word[2]));
    return 0;
}

ui_view *make_view(ut_context *context, ui_view *parent, int x, ui_event_callback callback,
                   program *p)
{
    ui_view_attrs attrs{};
    attrs.mask = 0x1 | 0x4 | 0x10 | 0x80000000u;
    attrs.callback = callback;
    attrs.user_data = p;
    // With a width of 80, x values of 0 and 100 give spans 0-79 and 100-179, so the two views
    // don't overlap.
    attrs.x = int16_t(x);
    attrs.width = 80;
    attrs.height = 20;
    attrs.mask2 = 0x1;
    attrs.mapped = 1;
    return uivwc(context, uidnvc(), parent, &attrs, nullptr);
}

TEST(HeadlessProgram, RunsAScriptedSessionAndQuitsCleanly)
{
    win_use_manual_clock();
    ut_context *context = utcnc();
    ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
    const char *argv[] = {"demo", "-uirules", "report=sales"};
    ui_application_attrs app{};
    app.mask = 0x2;
    app.argc = 3;
    app.argv = const_cast<char **>(argv);
    ASSERT_EQ(uiapst(context, &app), 0);

    // The callbacks keep this object's raw address, so it must outlive the loop and the shutdown
    // calls below.
    program p;
    ui_ws_attrs ws{};
    ws.mask = 0x1;
    ws.callback = ws_events;
    ws.user_data = &p;
    ASSERT_EQ(uiwsst(context, &ws), 0);
    ui_window *root = nullptr;
    ASSERT_EQ(uiwsgr(context, &root), 0);
    ui_view *content = uiwnzTopView(root);
    p.name_field = make_view(context, content, 0, field_events, &p);
    p.ok_button = make_view(context, content, 100, button_events, &p);
    ASSERT_TRUE(p.name_field && p.ok_button);
    ASSERT_EQ(uifsr(context, root), 0);

    // The script: type "ab", a digit nobody takes, Tab to the button, click it.
    win_key_input(WIN_KEYDOWN, 'A', 'a');
    win_key_input(WIN_KEYUP, 'A', 0);
    win_key_input(WIN_KEYDOWN, 'B', 'b');
    win_key_input(WIN_KEYUP, 'B', 0);
    win_key_input(WIN_KEYDOWN, '7', '7');
    win_key_input(WIN_KEYDOWN, 9, 0);
    win_key_input(WIN_KEYUP, 9, 0);
    win_advance_clock(1);   // the click comes after the keys
    win_mouse_input(static_cast<win_window *>(ui0mgvh(context, p.ok_button)), WIN_LBUTTONDOWN, 5, 5);

    ASSERT_EQ(uiwsru(context), 0);
    EXPECT_EQ(p.typed, "ab");
    // Order and count must both match. Claimed letters leave no entry, and the 0 is word[2] of the
    // '7' key's event, not its character.
    EXPECT_EQ(p.log, (std::vector<std::string>{"run start", "field focus", "unclaimed key 0",
                                               "button focus", "button pressed: quit", "run end"}));

    // Teardown runs in the reverse order of startup: ws, application, then context.
    ASSERT_EQ(uiwssh(context), 0);
    ASSERT_EQ(uiapsh(context), 0);
    EXPECT_EQ(utcnd(context), 0);
}

}  // namespace
