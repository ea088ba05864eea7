// The status window run modally over the headless window system: the parts a record asks
// for, the percentage text, the idle callback doing the work, and Enter pressing Cancel.
#include "control_fixture.h"
#include "win.h"

namespace {

class StatusWindow : public ControlFixture {
protected:
    std::string label_text(ucsw_window *w, uint32_t bit)
    {
        ucsw_attrs got{};
        got.mask = bit;
        EXPECT_EQ(ucswg(ctx, w, &got), 0);
        const ui_string &s = bit == 0x2000 ? got.first_message : got.second_message;
        std::string out(s.text ? s.text : "", size_t(s.text ? s.length : 0));
        ucswf(ctx, &got);
        return out;
    }
    uint16_t parts(ucsw_window *w)
    {
        ucsw_attrs got{};
        got.mask = 0x1;
        EXPECT_EQ(ucswg(ctx, w, &got), 0);
        return got.parts;
    }
};

struct run_state {
    int idle_calls = 0;
    int cancelled = 0;
    bool press_enter = false;
    bool nested_returned = false;
};

TEST_F(StatusWindow, PartsFollowWhatTheRecordGives)
{
    ucsw_attrs a{};
    a.mask = 0x2000 | 0x80;
    a.first_message = text("Copying");
    a.percent = 150;
    ucsw_window *w = ucswc(ctx, &a);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(parts(w), 0x9);
    EXPECT_EQ(label_text(w, 0x2000), "Copying");
    ucsw_attrs got{};
    got.mask = 0x80;
    ASSERT_EQ(ucswg(ctx, w, &got), 0);
    EXPECT_EQ(got.percent, 100);
    ucswd(ctx, w);

    ucsw_window *plain = ucswc(ctx, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(parts(plain), 0x6);
    ucswd(ctx, plain);
}

TEST_F(StatusWindow, TheIdleCallbackWorksUntilItEndsTheRun)
{
    run_state state;
    ucsw_attrs a{};
    a.mask = 0x80 | 0x400 | 0x1000;
    a.user_data = &state;
    a.idle = [](ut_context *c, ucsw_window *w, void *user) {
        auto *s = static_cast<run_state *>(user);
        ++s->idle_calls;
        ucswru(c, w);   // already running: returns at once
        s->nested_returned = true;
        ucsw_attrs p{};
        p.mask = 0x80;
        p.percent = uint16_t(s->idle_calls * 10);
        ucsws(c, w, &p);
        if (s->idle_calls == 5)
            ucswhi(c, w);
    };
    ucsw_window *w = ucswc(ctx, &a);
    ASSERT_NE(w, nullptr);
    ucswru(ctx, w);
    EXPECT_EQ(state.idle_calls, 5);
    EXPECT_TRUE(state.nested_returned);
    ucsw_attrs got{};
    got.mask = 0x80;
    ASSERT_EQ(ucswg(ctx, w, &got), 0);
    EXPECT_EQ(got.percent, 50);
    ucswd(ctx, w);
}

TEST_F(StatusWindow, EnterPressesCancel)
{
    run_state state;
    ucsw_attrs a{};
    a.mask = 0x200 | 0x400 | 0x800 | 0x1000;
    a.button_label = text("Cancel");
    a.user_data = &state;
    a.cancel = [](ut_context *, ucsw_window *, void *user) { ++static_cast<run_state *>(user)->cancelled; };
    a.idle = [](ut_context *c, ucsw_window *w, void *user) {
        auto *s = static_cast<run_state *>(user);
        if (++s->idle_calls == 2) {
            win_key_input(WIN_KEYDOWN, 0x0D, '\r');
            win_key_input(WIN_KEYUP, 0x0D, 0);
        }
        if (s->idle_calls > 50)
            ucswhi(c, w);
    };
    ucsw_window *w = ucswc(ctx, &a);
    ASSERT_NE(w, nullptr);
    ucswru(ctx, w);
    EXPECT_EQ(state.cancelled, 1);
    EXPECT_LT(state.idle_calls, 50);
    ucswd(ctx, w);
}

}  // namespace
